// The modify screen (menu entry 3), declared with the others in screens.h.
#include <cstddef>
#include <optional>

#include "console/console.h"
#include "console/field_screens.h"
#include "console/screens.h"
#include "console/texts.h"
#include "records/data_file.h"
#include "records/record_fields.h"
#include "records/record_list.h"

namespace {

// Asks for the new value of the field that the modify screen numbers
// `selection` in `record`; other selections change nothing. Returns false
// when the input has ended.
bool askField(std::int32_t selection, Node& record) {
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const FieldScreens& screens = kFieldScreens[i];
    if (screens.modifyNumber == 0 || screens.modifyNumber != selection) continue;
    const RecordField& field = kRecordFields[i];
    if (field.kind == FieldKind::kWord)
      return askWord(screens.modifyPrompt, field.word(record), field.capacity);
    return askIntInto(screens.modifyPrompt, record.*field.number);
  }
  return true;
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
    for (const FieldScreens& screens : kFieldScreens)
      if (screens.modifyNumber != 0) printLine(screens.modifyEntry);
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
