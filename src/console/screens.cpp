// Finding a record by its number, and the two screens that show one record
// found: the delete and search screens. The add and modify screens, which
// ask for fields, are in add_screen.cpp and modify_screen.cpp; the table and
// the listing screen in record_table.cpp.
#include "console/screens.h"

#include <optional>

#include "console/console.h"
#include "console/texts.h"
#include "records/data_file.h"
#include "records/deleted_records.h"
#include "records/record_list.h"

Node* askForStudent(Node* head) {
  const std::optional<std::int32_t> id = askInt(text::kFindId);
  if (!id) return nullptr;
  Node* predecessor = searchStuInfoById(*id, head);
  if (predecessor == nullptr) printPrompt(text::kNotFound);
  return predecessor;
}

void printDeleteStuInfo(Node* head) {
  clearScreen();
  Node* predecessor = askForStudent(head);
  if (predecessor == nullptr) return;
  printStuHead();
  printStuRow(predecessor->next);
  // The record is kept in the file of deleted records first; one that
  // cannot be kept there durably stays in the list (a line has said why).
  if (!keepDeletedRecord(*predecessor->next)) return;
  deleteStuInfo(predecessor);
  saveFile(head);
}

void printSearchStuInfo(Node* head) {
  clearScreen();
  printLine(text::kSearchById);
  printLine(text::kSearchByName);
  const std::optional<std::int32_t> mode = askInt(text::kSearchMode);
  if (!mode) return;
  Node* predecessor = nullptr;
  if (*mode == 1) {
    const std::optional<std::int32_t> id = askInt(text::kSearchId);
    if (!id) return;
    predecessor = searchStuInfoById(*id, head);
  } else if (*mode == 2) {
    char name[kNameCapacity];
    if (!askWord(text::kSearchName, name, sizeof name)) return;
    predecessor = searchStuInfoByName(name, head);
  } else {
    return;
  }
  if (predecessor == nullptr) {
    printLine(text::kNotFound);
    return;
  }
  printStuHead();
  printStuRow(predecessor->next);
}
