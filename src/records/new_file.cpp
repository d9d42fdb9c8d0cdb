/*
 * Keeps `state_` in step with what exists on disk, so that a failure, passing through `fail` to
 * `discard`, undoes just what was made.
 */
#include "records/new_file.h"

#include <cerrno>
#include <utility>

void NewFile::adopt(FileHandle handle, std::string path) {
  handle_ = handle;
  path_ = std::move(path);
  state_ = State::kOpen;
}

int NewFile::write(const char* data, std::size_t size) {
  if (state_ != State::kOpen) return fail(FileStep::kWrite, EBADF);
  if (const int error = disk_.write(handle_, data, size)) return fail(FileStep::kWrite, error);
  return 0;
}

int NewFile::syncAndClose(FileStep closeStep) {
  if (state_ != State::kOpen) return fail(FileStep::kWrite, EBADF);
  if (const int error = disk_.sync(handle_)) return fail(FileStep::kSync, error);
  // Set before `fail` can run, so that `discard` removes the file without closing the handle
  // again.
  state_ = State::kClosed;  // a failed close still closes the file
  if (const int error = disk_.close(handle_)) return fail(closeStep, error);
  return 0;
}

int NewFile::fail(FileStep step, int error) {
  failedStep_ = step;
  discard();
  return error;
}

void NewFile::discard() {
  if (state_ == State::kOpen) disk_.close(handle_);
  if (state_ == State::kOpen || state_ == State::kClosed) {
    disk_.remove(path_);
    // The destructor's `discard` then does nothing, and cannot remove a later file at this path.
    state_ = State::kEmpty;
  }
}
