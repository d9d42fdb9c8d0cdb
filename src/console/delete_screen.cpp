#include "console/delete_screen.h"

#include <optional>

#include "console/console.h"
#include "console/record_table.h"
#include "console/texts.h"
#include "records/data_file.h"
#include "records/record_list.h"

void printDeleteStuInfo(Node* head) {
  clearScreen();
  const std::optional<std::int32_t> id = askInt(text::kFindId);
  if (!id) return;
  Node* predecessor = searchStuInfoById(*id, head);
  if (predecessor == nullptr) {
    printPrompt(text::kNotFound);
    return;
  }
  printStuHead();
  printStuRow(predecessor->next);
  deleteStuInfo(predecessor);
  saveFile(head);
}
