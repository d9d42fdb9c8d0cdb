// The copies of the data file that the program keeps beside it: the backup
// of a damaged file, an earlier backup under a stamped name of its own, and
// a version that another program made.
#pragma once

#include <string>

#include "records/content_hash.h"
#include "records/disk.h"
#include "records/file_step.h"
#include "records/record_event.h"

/// Copies the data file `path`, as it is on disk, to the backup file, which
/// gets the data file's permissions. An earlier backup is first kept: copied
/// to "studentInfo.txt.bak-YYYYMMDD-HHMMSS", and where is reported. Reports
/// to `events` how it went. Returns false when the backup was not made.
bool backUpDataFile(Disk& disk, const std::string& path, const EventSink& events);

/// Copies the data file `path`, as another program left it, to
/// "<path>.changed-YYYYMMDD-HHMMSS" (with "-2", "-3"... when that name is
/// taken), with its permissions. Sets `copy` to the name, and adds the bytes
/// copied to `copied`. Returns 0 or a code, and sets `step` to what failed.
int keepChangedCopy(Disk& disk, const std::string& path, std::string& copy, FileStep& step,
                    ContentHash& copied);
