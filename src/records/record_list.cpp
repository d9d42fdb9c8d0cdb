/*
 * Keeps records in a singly linked list behind a sentinel head. Both searches return the node
 * before the match, which is what deletion needs to unlink it, so the first record is no special
 * case.
 */
#include "records/record_list.h"

#include <cstring>
#include <new>

#include "records/data_file.h"
#include "records/record_event.h"
#include "records/record_state.h"

Node List{};

void insertStuInfo(Node* head, Node record) {
  Node* node = new (std::nothrow) Node(record);
  if (node == nullptr) {
    programRecordState().events({.kind = EventKind::kInsertOutOfMemory});
    return;
  }
  node->next = head->next;
  head->next = node;
  // Saving comes after linking, so that the list handed over already holds the new record.
  saveFile(head);
}

Node* searchStuInfoById(std::int32_t id, Node* head) {
  // With ids 7 then 9 in the list, a search for 9 returns the node holding 7.
  for (Node* current = head; current->next != nullptr; current = current->next) {
    if (current->next->id == id) return current;
  }
  return nullptr;
}

Node* searchStuInfoByName(const char* name, Node* head) {
  // Most names differ in their first byte: compare that here, and call
  // strcmp only for the records where it matches.
  const char first = name[0];
  for (Node* current = head; current->next != nullptr; current = current->next) {
    const char* const candidate = current->next->name;
    if (candidate[0] == first && std::strcmp(candidate, name) == 0) return current;
  }
  return nullptr;
}

void deleteStuInfo(Node* predecessor) {
  Node* gone = predecessor->next;
  predecessor->next = gone->next;
  gone->next = nullptr;
  delete gone;
}
