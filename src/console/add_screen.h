// The add screen (menu entry 1).
#pragma once

/// Asks for a new student's number, name, sex and three scores, computes the
/// total and inserts the record at the front of `List`, which saves it. When
/// the input ends before every value is entered, nothing is inserted; when
/// an interruption ended it, a terminal is told so.
void printAddStuInfo();
