// Claiming the data file for one running copy of the program: two copies
// saving the same file would each overwrite the other's records.
#pragma once

#include "records/disk.h"
#include "records/process.h"
#include "records/record_state.h"

/// How the claim on the data file went.
enum class DataFileLock {
  kHeld,       ///< this copy holds the lock for the rest of its run
  kNotLocked,  ///< no lock file can be had here (reported); the run goes on without one
  kInUse,      ///< another running copy holds it (reported); this one must not go on
};

/// Settles which file the data file is, as `lockDataFile` does before it
/// claims it, for a mode that only reads the file and claims nothing:
/// resolves a symbolic link of the data file's name once, into
/// `target.path`; a link to nothing sets `target.danglingLink`, and makes
/// it return false.
bool settleDataFileTarget(Disk& disk, DataFileTarget& target);

/// Settles which file the data file is and claims it, before it is read:
/// resolves a symbolic link of the data file's name once, into
/// `state.target.path` (a link to nothing sets `state.target.danglingLink` instead,
/// and is not locked, nor is a path that is no plain file); takes the lock
/// of the file itself where the system has one, which a copy through any
/// of its names meets, and the lock on "<data file>.lock", both given up
/// by the system however the process ends; and, holding them, removes the
/// new files that saves of earlier runs left behind when they were cut
/// short: only names of exactly the form a save makes. While the data file
/// is missing those files are kept instead, renamed "<file>.kept-XXXXXX",
/// and each is reported. Reports a lock held elsewhere or one that cannot
/// be had to `state.events`.
DataFileLock lockDataFile(Disk& disk, Process& process, RecordState& state);
