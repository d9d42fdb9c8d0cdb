// `gradebook --report`: the figures a teacher first works out once the
// grades are in.
#pragma once

#include "console/terminal.h"
#include "records/disk.h"

/// Prints the class's figures, from the data file's records as last saved
/// (`loadSavedRecords`), on standard output in the console's encoding, no
/// line wider than 80 columns (`displayWidth`): the count of students; for
/// each subject and the total, the average to one decimal, the highest and
/// the lowest score with who has them (the first ten by name and number,
/// then how many), and how many have 60 or more (180, three times 60, for
/// the total); for each subject, how the scores fall in the bands 0-59,
/// 60-69, 70-79, 80-89 and 90-100, with a line of their own for scores
/// outside 0 to 100 when there are any, each drawn as a bar of blocks (█,
/// or # where `terminal` cannot show one) on one scale for all and its
/// count; then the ranking by total, highest first, ties sharing a rank
/// (1, 2, 2, 4) in list order. A class without records gets one line that
/// says so. Returns the exit status as `listSavedRecords` does.
int reportSavedRecords(Terminal& terminal, Disk& disk);
