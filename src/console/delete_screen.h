// The delete screen (menu entry 2).
#pragma once

#include "records/node.h"

/// Asks for a student number, shows the first record after `head` that has
/// it, removes that record and saves the list. Says so when no record has it.
void printDeleteStuInfo(Node* head);
