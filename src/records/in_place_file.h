// Writing a file over its own bytes, for a file that renaming a new one over
// it would change: a file with other names, or whose owner or folder a new
// file could not have. Unlike a replacement it is not atomic: a failure once
// writing has begun can leave part of the new text in the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/disk.h"
#include "records/file_step.h"

/// How a write in place ended.
struct InPlaceResult {
  int error = 0;                    ///< 0, or the errno-style code of the step that failed
  FileStep step = FileStep::kNone;  ///< the step that failed
  bool touched = false;             ///< the failure came once the file's bytes were being changed
};

/// Makes the existing file `path`, now `oldSize` bytes long, hold exactly
/// `content`: opens it, makes room for a longer text first (so that a full
/// disk fails before a byte is changed), writes the text from the start,
/// cuts the file to its length and flushes it to the storage device,
/// checking each step.
InPlaceResult writeInPlace(Disk& disk, const std::string& path, std::string_view content,
                           std::uint64_t oldSize);
