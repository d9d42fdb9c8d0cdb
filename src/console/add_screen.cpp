// The add screen (menu entry 1), declared with the others in screens.h.
#include "console/console.h"
#include "console/field_screens.h"
#include "console/screens.h"
#include "console/texts.h"
#include "records/record_fields.h"
#include "records/record_list.h"

namespace {

// Asks for every field but the total, in order, into `record`. Returns
// false when the input ended first.
bool askRecord(Node& record) {
  return forEachField([&](auto index) {
    constexpr RecordField field = kRecordFields[decltype(index)::value];
    constexpr text::Id prompt = kFieldScreens[decltype(index)::value].addPrompt;
    // The total is not asked for; printAddStuInfo computes it once the three scores are in.
    if constexpr (field.kind == FieldKind::kTotal) {
      return true;
    } else if constexpr (field.kind == FieldKind::kWord) {
      return askWord(prompt, field.word(record), field.capacity);
    } else {
      return askIntInto(prompt, record.*field.number);
    }
  });
}

}  // namespace

void printAddStuInfo() {
  clearScreen();
  printLine(text::kAddTitle);
  Node record{};
  if (!askRecord(record)) {
    printIfInterrupted(text::kAddNotAdded);
    return;
  }
  record.total = computeTotal(record.chinese, record.math, record.english);
  insertStuInfo(&List, record);
}
