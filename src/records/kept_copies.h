// The copies of the data file that the program keeps beside it: the backup
// of a damaged file, an earlier backup under a stamped name of its own, and
// a version that another program made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/content_hash.h"
#include "records/disk.h"
#include "records/file_step.h"
#include "records/record_event.h"

/// One version of a file: its length and the `ContentHash` of its bytes.
struct FileVersion {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
};

/// Copies the data file `path`, as it is on disk, to the backup file, which
/// gets the data file's permissions. When the backup already holds `loaded`
/// (the version a load read: the same length, then the same hash), none is
/// made and that is reported: each damaged version is backed up once,
/// however often it is loaded. Otherwise an earlier backup is first kept:
/// copied to "studentInfo.txt.bak-YYYYMMDD-HHMMSS", and where is reported.
/// Reports to `events` how it went. Returns false when the data file has no
/// backup.
bool backUpDataFile(Disk& disk, const std::string& path, std::optional<FileVersion> loaded,
                    const EventSink& events);

/// Copies the data file `path`, as another program left it, to
/// "<path>.changed-YYYYMMDD-HHMMSS" (with "-2", "-3"... when that name is
/// taken), with its permissions. Sets `copy` to the name, and adds the bytes
/// copied to `copied`. Returns 0 or a code, and sets `step` to what failed.
int keepChangedCopy(Disk& disk, const std::string& path, std::string& copy, FileStep& step,
                    ContentHash& copied);
