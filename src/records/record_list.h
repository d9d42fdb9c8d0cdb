// The record list: a sentinel head whose `next` is the first record, and the
// operations the screens use on it.
#pragma once

#include "records/node.h"

/// The program's one list head. Its record fields are never used; `List.next`
/// is the first record, or null when there is none.
extern Node List;

/// Copies `record` into a new heap node at the front of the list after `head`,
/// then saves the whole list to the data file (`saveFile(head)`). When no
/// memory can be had, the list is left unchanged and an event says so.
void insertStuInfo(Node* head, Node record);

/// Finds the first record, in list order, whose `id` equals `id`. Returns the
/// node before it (`head` itself when the first record matches), or null.
Node* searchStuInfoById(std::int32_t id, Node* head);

/// Finds the first record, in list order, whose `name` is byte for byte equal
/// to `name`. Returns the node before it, or null.
Node* searchStuInfoByName(const char* name, Node* head);

/// Unlinks and frees the record after `predecessor`, which must have one.
void deleteStuInfo(Node* predecessor);
