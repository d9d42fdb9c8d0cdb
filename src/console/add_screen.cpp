#include "console/add_screen.h"

#include "console/console.h"
#include "console/texts.h"
#include "records/record_list.h"

namespace {

// Reads the six values into `record`. Returns false when the input ended first.
bool askRecord(Node& record) {
  return askIntInto(text::kAddId, record.id) && askWord(text::kAddName, record.name, kNameCapacity) &&
         askWord(text::kAddSex, record.sex, kSexCapacity) && askIntInto(text::kAddChinese, record.chinese) &&
         askIntInto(text::kAddMath, record.math) && askIntInto(text::kAddEnglish, record.english);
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
