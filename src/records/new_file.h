// A file the program is making, from its creation until it is whole on the
// storage device and handed over: the part that a replacement (`AtomicFile`)
// and a copy under a name of its own (`NewNamedFile`) share. Its states:
//
//   empty --adopt--> open --syncAndClose--> closed --release--> released
//                     |                       |
//                     +--------- fail --------+--> empty (closed and removed)
//
//   - empty: no file of ours: before it is made, and after a failure, which
//     closes and removes whatever was made, so that a half-made file is
//     never left behind;
//   - open: made and open for writing;
//   - closed: flushed to the storage device and closed, and still ours: a
//     failure, or the end of the object, removes it;
//   - released: handed over (renamed into place, kept under its name, or
//     left as the only copy of what it holds): never removed from here on.
//
// A failure in the released state records its step and removes nothing.
// Every change of state goes through one function that, in builds with
// assertions (debug builds, the dev and the sanitized tree), checks that
// the diagram has its arrow.
#pragma once

#include <cstddef>
#include <string>

#include "records/disk.h"
#include "records/file_step.h"

/// One file being made through a `Disk`, in the states above.
class NewFile {
 public:
  /// The states above.
  enum class State { kEmpty, kOpen, kClosed, kReleased };

  explicit NewFile(Disk& disk) : disk_(disk) {}
  /// Closes and removes the file unless it was released.
  ~NewFile() { discard(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  /// Takes the file just made at `path`, open for writing as `handle`.
  void adopt(FileHandle handle, std::string path);
  /// Appends `size` bytes. Returns 0 or an errno-style code (EBADF unless
  /// open), having failed at `FileStep::kWrite`.
  int write(const char* data, std::size_t size);
  /// Flushes the file to the storage device and closes it. Returns 0 or a
  /// code, having failed at `FileStep::kSync` or at `closeStep`.
  int syncAndClose(FileStep closeStep);
  /// Hands the closed file over: from now on it is neither closed nor
  /// removed here.
  void release() { moveTo(State::kReleased); }
  /// Records that `step` failed with `error`, closes and removes the file
  /// unless it was released, and returns `error`.
  int fail(FileStep step, int error);

  /// Returns which step failed last, or `FileStep::kNone`.
  FileStep failedStep() const { return failedStep_; }
  /// Returns the name the file was made under, once adopted.
  const std::string& path() const { return path_; }
  /// Returns the state the file is in.
  State state() const { return state_; }

 private:
  // Moves to `next`, asserting that the diagram has an arrow to it from the
  // present state.
  void moveTo(State next);
  void discard();

  Disk& disk_;
  State state_ = State::kEmpty;
  FileHandle handle_ = -1;
  std::string path_;
  FileStep failedStep_ = FileStep::kNone;
};
