#include "console/add_screen.h"

#include <optional>

#include "console/console.h"
#include "console/texts.h"
#include "records/record_list.h"

namespace {

// Prints `prompt` and reads an integer into `field`. Returns false when the
// input has ended.
bool askInto(std::string_view prompt, std::int32_t& field) {
  const std::optional<std::int32_t> value = askInt(prompt);
  if (value) field = *value;
  return value.has_value();
}

}  // namespace

void printAddStuInfo() {
  clearScreen();
  printLine(text::kAddTitle);
  Node record{};
  if (!askInto(text::kAddId, record.id)) return;
  if (!askWord(text::kAddName, record.name, kNameCapacity)) return;
  if (!askWord(text::kAddSex, record.sex, kSexCapacity)) return;
  if (!askInto(text::kAddChinese, record.chinese)) return;
  if (!askInto(text::kAddMath, record.math)) return;
  if (!askInto(text::kAddEnglish, record.english)) return;
  record.total = computeTotal(record.chinese, record.math, record.english);
  insertStuInfo(&List, record);
}
