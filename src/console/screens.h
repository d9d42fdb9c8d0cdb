// The menu's screens, each a dialogue over the list that the menu hands it,
// and the parts they share: finding a record by its number, and the table
// in which records are shown.
#pragma once

#include "records/node.h"

/// The add screen (menu entry 1). Asks for a new student's number, name, sex
/// and three scores, computes the total and inserts the record at the front
/// of `List`, which saves it. When the input ends before every value is
/// entered, nothing is inserted; when an interruption ended it, a terminal
/// is told so.
void printAddStuInfo();

/// The delete screen (menu entry 2). Asks for a student number, shows the
/// first record after `head` that has it, adds it to the file of deleted
/// records, removes it and saves the list. Says so when no record has it;
/// a record that cannot be added to that file is not removed.
void printDeleteStuInfo(Node* head);

/// The modify screen (menu entry 3). Asks for a student number and lets the
/// user change the name, sex or a score of the first record after `head`
/// that has it, one field a pass, recomputing the total each pass; saves the
/// list once, at the end. Says so when no record has the number. When the
/// input ends during the dialogue, the passes already completed are saved.
void printFixStuInfo(Node* head);

/// The search screen (menu entry 4). Asks whether to search by number (1) or
/// by name (2), asks for the number or name and shows the first matching
/// record after `head` as a table, or says that there is none. Any other
/// mode returns at once.
void printSearchStuInfo(Node* head);

/// The listing screen (menu entry 5): clears the console, then prints the
/// table's head and a row for every record after `head`, in list order.
void printStuInfo(Node* head);

/// Prints the table of every record after `head`, in list order: the
/// table's head, then a row for each record, as the listing screen shows
/// them (and the listing of the command line, alone).
void printStuTable(const Node* head);

/// Asks for a student number and finds the first record after `head` that
/// has it. Returns that record's predecessor; or null, after saying (without
/// a line end) that there is no such student, or when the input has ended.
Node* askForStudent(Node* head);

/// Prints the table's head: rule, header, rule, each as a line.
void printStuHead();

/// Prints `record` as one table row, "id|name\t|sex\t|chinese\t|math\t|english\t|total\t|",
/// then a rule.
void printStuRow(const Node* record);
