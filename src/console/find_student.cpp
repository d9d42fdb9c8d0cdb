/*
 * Reads a number and looks it up, handing back the predecessor so that callers reach the record
 * through next.
 */
#include "console/find_student.h"

#include <optional>

#include "console/console.h"
#include "console/texts.h"
#include "records/record_list.h"

Node* askForStudent(Node* head) {
  const std::optional<std::int32_t> id = askInt(text::kFindId);
  if (!id) return nullptr;
  Node* predecessor = searchStuInfoById(*id, head);
  if (predecessor == nullptr) printPrompt(text::kNotFound);
  return predecessor;
}
