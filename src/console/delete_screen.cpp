/*
 * Works through the node before the match, so the row must be printed before the deletion changes
 * what predecessor->next points to.
 */
#include "console/delete_screen.h"

#include "console/console.h"
#include "console/find_student.h"
#include "console/record_table.h"
#include "records/data_file.h"
#include "records/record_list.h"

void printDeleteStuInfo(Node* head) {
  clearScreen();
  Node* predecessor = askForStudent(head);
  if (predecessor == nullptr) return;
  printStuHead();
  printStuRow(predecessor->next);
  deleteStuInfo(predecessor);
  saveFile(head);
}
