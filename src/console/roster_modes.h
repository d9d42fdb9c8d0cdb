// The modes that take the records out of the program and bring them in,
// as a roster (a CSV file a spreadsheet opens and saves): `--export` and
// `--import`. Each runs in the live console session, in the current
// folder, and returns the exit status.
#pragma once

#include <string>

#include "console/terminal.h"
#include "records/disk.h"
#include "records/process.h"

/// `--export FILE`: reads the data file as it was last saved, without its
/// lock (another copy may be at work on it) and writing nothing beside it,
/// not even the backup of a damaged file, whose damage is told as a run
/// tells it; then writes every record to FILE as `formatRoster` formats
/// it, replacing FILE durably and atomically as a save replaces the data
/// file (a link followed), and says how many on standard output; `-` writes
/// them to standard output instead, and nothing else. Refuses a FILE named
/// as the data file is, or that is it, and a data file that cannot be read
/// whole, with a line on standard error. Returns 0, or 1 when nothing (or
/// not all) was written, the console then held as `holdWindowUntilEnter`
/// holds it.
int exportRoster(const std::string& file, Terminal& terminal, Disk& disk, Process& process);

/// `--import FILE [--replace]`: claims the data file as a run does (another
/// copy at work on it: one line, status 1), loads it as a run does, and
/// reads FILE as `readRoster` reads it. Adds nothing unless every row is a
/// record and no number is in the list already (with `replace`, such
/// records are overwritten in place instead): otherwise names each fault
/// or clash on standard error, its line given, then says nothing was added,
/// status 1. Else adds them (`mergeRoster`) in one save, which reports as a
/// run's do, and says on standard output how many were added and replaced.
/// Returns the status `endRun` gives, or 1 as above, the console then held
/// as `holdWindowUntilEnter` holds it.
int importRoster(const std::string& file, bool replace, Terminal& terminal, Disk& disk, Process& process);
