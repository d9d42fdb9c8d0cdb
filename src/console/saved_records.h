// The data file as it was last saved, for the modes of the command line that
// only read it (the listing, the report, the export): they work while another copy of
// the program runs in another window, and never write a file.
#pragma once

#include "records/disk.h"

/// Loads the data file into the program's list (`List`, empty), in the
/// program's record state, as `readFile` does but taking no lock and
/// writing nothing: no lock file, no backup of a damaged file, no data file
/// where there is none (a missing file is an empty list). What the load
/// drops is reported on standard error as at a run's start, the mixing of
/// two encodings as read, the file being left as it is. Returns false when
/// the file is there but cannot be read whole (it cannot be opened or read
/// to its end, is no plain file, or is a link to nothing), after saying so
/// on standard error; the caller then ends, holding a window of its own.
bool loadSavedRecords(Disk& disk);
