// The search screen (menu entry 4).
#pragma once

#include "records/node.h"

/// Asks whether to search by number (1) or by name (2), asks for the number
/// or name and shows the first matching record after `head` as a table, or
/// says that there is none. Any other mode returns at once.
void printSearchStuInfo(Node* head);
