// `gradebook --list`: the records' table alone, for a file to print.
#pragma once

#include "records/disk.h"
#include "records/record_order.h"

/// Prints the table of the data file's records as last saved
/// (`loadSavedRecords`), as the listing screen draws it but without its
/// clearing of the console, in `order`, on standard output. Returns the
/// exit status: 0; 1 when the file could not be read, or standard output
/// not written (see `endRun`).
int listSavedRecords(RecordOrder order, Disk& disk);
