// Writing a file over its own bytes, for a file that renaming a new one over
// it would change: a file with other names, or whose owner or folder a new
// file could not have. Unlike a replacement it is not atomic, and it makes
// no other file (its folder may take none), so it marks the file instead:
// a NUL byte, which no saved text holds and which the loader reports as
// damage, stands at the end of the file for as long as the file may hold a
// mixture of the old text and the new.
//
// The steps, for an old text of `oldSize` bytes and a new one of `newSize`,
// with `mark` = max(oldSize, newSize):
//
//   1. Reserve: the file is made mark + 1 bytes long, the bytes after the old
//      text being NUL, and flushed to the storage device. A full disk fails
//      here, before a byte of the old text is changed; the length is then
//      given back.
//   2. Write: the new text is written from the start, and flushed. These
//      writes end at newSize <= mark, so the NUL at offset mark stays.
//   3. Cut: the file is cut to newSize, and flushed. Only then is the save
//      reported done.
//
// The states that a crash or a power cut can leave, whichever unflushed
// writes of the current step are lost:
//   - before step 1 is flushed: the old text, perhaps followed by NULs;
//   - from then until step 3 is flushed: `mark` + 1 bytes or more that end in
//     a NUL, in front of which is some mixture of the old text and the new;
//   - once step 3 is flushed: the new text alone.
// So the file holds the old text, or the new text, or ends in NUL bytes:
// then the next load reports them, says the file may mix two versions, and
// backs the file up before any save replaces it. It never loads in silence
// as a list that was never saved.
//
// What the file holds as the steps succeed, one state for each flushed step:
//
//   old --reserve, flush--> marked --write, flush--> written --cut, flush--> new
//
// A failure leaves the state it happened in. In builds with assertions
// (debug builds, the dev and the sanitized tree) each step checks that it
// follows the one before, that the new text ends before the mark, and that
// a failure said to leave the file as it was came before anything of the
// old text was at stake (in the old state).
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
  bool touched = false;             ///< the failure left the file other than it was (see above)
};

/// Makes the existing file `path`, now `oldSize` bytes long, hold exactly
/// `content`, by the steps above, checking each.
InPlaceResult writeInPlace(Disk& disk, const std::string& path, std::string_view content,
                           std::uint64_t oldSize);
