// The table in which records are shown, and the listing screen.
#pragma once

#include "records/node.h"

/// Prints the table's head: rule, header, rule, each as a line.
void printStuHead();

/// Prints `record` as one table row, "id|name\t|sex\t|chinese\t|math\t|english\t|total\t|",
/// then a rule.
void printStuRow(const Node* record);

/// The listing screen: clears the console, then prints the head and a row
/// for every record after `head`, in list order.
void printStuInfo(Node* head);
