// The modify screen (menu entry 3).
#pragma once

#include "records/node.h"

/// Asks for a student number and lets the user change the name, sex or a
/// score of the first record after `head` that has it, one field a pass,
/// recomputing the total each pass; saves the list once, at the end. Says so
/// when no record has the number. When the input ends during the dialogue,
/// the passes already completed are saved.
void printFixStuInfo(Node* head);
