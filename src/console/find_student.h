// Finding the record a screen works on by its student number.
#pragma once

#include "records/node.h"

/// Asks for a student number and finds the first record after `head` that
/// has it. Returns that record's predecessor; or null, after saying (without
/// a line end) that there is no such student, or when the input has ended.
Node* askForStudent(Node* head);
