#include "console/modify_screen.h"

#include <optional>

#include "console/console.h"
#include "console/find_student.h"
#include "console/record_table.h"
#include "console/texts.h"
#include "records/data_file.h"
#include "records/record_list.h"

namespace {

// Asks for the new value of field `selection` (1 to 5) of `record`; other
// selections change nothing. Returns false when the input has ended.
bool askField(std::int32_t selection, Node& record) {
  switch (selection) {
    case 1:
      return askWord(text::kModifyNewName, record.name, kNameCapacity);
    case 2:
      return askWord(text::kModifyNewSex, record.sex, kSexCapacity);
    case 3:
      return askIntInto(text::kModifyNewChinese, record.chinese);
    case 4:
      return askIntInto(text::kModifyNewMath, record.math);
    case 5:
      return askIntInto(text::kModifyNewEnglish, record.english);
    default:
      return true;
  }
}

}  // namespace

void printFixStuInfo(Node* head) {
  clearScreen();
  Node* predecessor = askForStudent(head);
  if (predecessor == nullptr) return;
  Node& record = *predecessor->next;
  bool passCompleted = false;
  for (;;) {
    clearScreen();
    printStuHead();
    printStuRow(&record);
    printLine(text::kModifyName);
    printLine(text::kModifySex);
    printLine(text::kModifyChinese);
    printLine(text::kModifyMath);
    printLine(text::kModifyEnglish);
    const std::optional<std::int32_t> selection = askInt(text::kModifyWhich);
    if (!selection || !askField(*selection, record)) break;
    record.total = computeTotal(record.chinese, record.math, record.english);
    passCompleted = true;
    const Prompt more{text::kModifyMore, true};
    print(more);
    const std::optional<std::int32_t> answer = readInt(more);
    if (!answer) break;
    if (*answer == 0) {
      printStuHead();
      printStuRow(&record);
      saveFile(head);
      return;
    }
  }
  // The input ended: keep what was completed, and stop.
  if (passCompleted) saveFile(head);
}
