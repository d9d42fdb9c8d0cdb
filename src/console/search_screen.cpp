/*
 * Asks for a search mode, then for a number or a name, and shows the first match; both searches
 * give the record before the match, so the row is printed from its next.
 */
#include "console/search_screen.h"

#include <optional>

#include "console/console.h"
#include "console/record_table.h"
#include "console/texts.h"
#include "records/record_list.h"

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
    // sizeof gives the whole array, kNameCapacity bytes, as the limit.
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
