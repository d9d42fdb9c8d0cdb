#include "console/add_screen.h"

#include "console/console.h"
#include "console/texts.h"
#include "records/record_list.h"

void printAddStuInfo() {
  clearScreen();
  printLine(text::kAddTitle);
  Node record{};
  if (!askIntInto(text::kAddId, record.id)) return;
  if (!askWord(text::kAddName, record.name, kNameCapacity)) return;
  if (!askWord(text::kAddSex, record.sex, kSexCapacity)) return;
  if (!askIntInto(text::kAddChinese, record.chinese)) return;
  if (!askIntInto(text::kAddMath, record.math)) return;
  if (!askIntInto(text::kAddEnglish, record.english)) return;
  record.total = computeTotal(record.chinese, record.math, record.english);
  insertStuInfo(&List, record);
}
