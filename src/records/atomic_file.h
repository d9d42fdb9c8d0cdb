// Replacing a file whole: the new contents go to a new file beside it, which
// is flushed to disk and then renamed over the old one. A reader, or the next
// run after a crash, sees the old file or the new one, never part of either.
// A replacement's states:
//
//   prepared --open--> writing --commit--> committed
//       |                 |
//       |                 +-- a failed write, sync, close or rename --> failed
//       |                 +-- a failed rename, the target gone -------> kept
//       +-- a failed open ------------------------------------------> failed
//
//   - prepared: constructed; nothing made yet, the target untouched;
//   - writing: the new file "<target>.tmp-XXXXXX" is made, open, and takes
//     the writes; the target is still untouched;
//   - committed: the new file was flushed, closed and renamed over the
//     target, which it now is;
//   - failed: the new file, if one was made, is closed and removed; the
//     target is as it was; `failedStep` says which step failed, and
//     `targetHeldInPlace` whether it was a rename that the system refuses
//     over this target whatever the new file (a mount point);
//   - kept: the rename failed after the system had taken the target away
//     (Windows removes the old file before it renames the new one): the new
//     file, written whole, is the only copy and stays under its temporary
//     name for the next start to keep; `failedStep` is `kReplace`.
//
// The destructor removes the new file in the writing state (a replacement
// abandoned) and does nothing in the others. In every state but writing,
// `write` and `commit` fail with EBADF, touch no file and change no state.
//
// Each state stands for one of its new file's (a `NewFile`): prepared and
// failed for empty, writing for open, committed and kept for released. In
// builds with assertions (debug builds, the dev and the sanitized tree)
// every change of state checks that the diagram has its arrow and that the
// new file is in the state that goes with the new one.

#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include "records/disk.h"
#include "records/file_step.h"
#include "records/new_file.h"

/// One replacement of a file. Until `commit` succeeds the target is
/// untouched; a replacement that is abandoned or fails removes its new file,
/// except one whose renaming failed after the target it was to replace went
/// away, which is then the only copy and stays under its temporary name.
class AtomicFile {
 public:
  /// The states above.
  enum class State { kPrepared, kWriting, kCommitted, kFailed, kKept };

  /// Prepares to replace `target` through `disk` with a file that gets the
  /// permissions and owner of the file `like` (see `Disk::createTempFor`);
  /// nothing is created yet. The end of the object removes the new file
  /// unless it was committed, or kept as said above.
  AtomicFile(Disk& disk, std::string target, std::string like);

  /// Creates the new file. Returns 0 or an errno-style code.
  int open();
  /// Appends `size` bytes to the new file. Returns 0 or a code.
  int write(const char* data, std::size_t size);
  /// Flushes and closes the new file and renames it over the target.
  /// Returns 0 or a code; on failure the target is as it was, or, where the
  /// system took it away before failing, missing.
  int commit();
  /// Returns which step failed last, or `FileStep::kNone`.
  FileStep failedStep() const { return file_.failedStep(); }
  /// True when the replacement failed at its rename, the target as it was,
  /// with EBUSY or EXDEV: the system holds the target where it is (it is a
  /// mount point, such as a bind-mounted file, or another system's), so no
  /// new file can ever take its place, and it can only be written in place.
  bool targetHeldInPlace() const {
    return state_ == State::kFailed && failedStep() == FileStep::kReplace &&
           (replaceError_ == EBUSY || replaceError_ == EXDEV);
  }
  /// Returns the state the replacement is in.
  State state() const { return state_; }

 private:
  // Moves to `next`, asserting that the diagram has an arrow to it from the
  // present state and that the new file is in the state that goes with it.
  void moveTo(State next);

  Disk& disk_;
  std::string target_;
  std::string like_;
  NewFile file_;  // "<target>.tmp-XXXXXX"
  State state_ = State::kPrepared;
  int replaceError_ = 0;  // the code of a failed rename
};
