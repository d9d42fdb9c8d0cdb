// Replacing a file whole: the new contents go to a new file beside it, which
// is flushed to disk and then renamed over the old one. A reader, or the next
// run after a crash, sees the old file or the new one, never part of either.
#pragma once

#include <cstddef>
#include <string>

#include "records/disk.h"
#include "records/file_step.h"

/// One replacement of a file. Until `commit` succeeds the target is
/// untouched; a replacement that is abandoned or fails removes its new file,
/// except one whose renaming failed after the target it was to replace went
/// away, which is then the only copy and stays under its temporary name.
class AtomicFile {
 public:
  /// Prepares to replace `target` through `disk` with a file that gets the
  /// permissions and owner of the file `like` (see `Disk::createTempFor`);
  /// nothing is created yet.
  AtomicFile(Disk& disk, std::string target, std::string like);
  /// Removes the new file unless it was committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// Creates the new file. Returns 0 or an errno-style code.
  int open();
  /// Appends `size` bytes to the new file. Returns 0 or a code.
  int write(const char* data, std::size_t size);
  /// Flushes and closes the new file and renames it over the target.
  /// Returns 0 or a code; on failure the target is as it was, or, where the
  /// system took it away before failing, missing.
  int commit();
  /// Returns which step failed last, or `FileStep::kNone`.
  FileStep failedStep() const { return failedStep_; }

 private:
  int fail(FileStep step, int error);
  void discard();

  Disk& disk_;
  std::string target_;
  std::string like_;
  std::string tempPath_;
  FileHandle handle_ = -1;
  bool open_ = false;        // handle_ is open
  bool tempExists_ = false;  // tempPath_ names a file of ours
  FileStep failedStep_ = FileStep::kNone;
};
