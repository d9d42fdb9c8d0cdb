/*
 * Moves a file being made from state to state and cleans up when a step fails. A failed write,
 * flush or close goes through `fail`, which notes the step and calls `discard`, the same cleanup
 * the destructor runs. `write` and `syncAndClose` need `adopt` to have come first.
 */
#include "records/new_file.h"

#include <cassert>
#include <cerrno>
#include <utility>

namespace {

// Whether the diagram in new_file.h has an arrow from `from` to `to`.
[[maybe_unused]] constexpr bool hasArrow(NewFile::State from, NewFile::State to) {
  using State = NewFile::State;
  switch (to) {
    case State::kOpen:
      return from == State::kEmpty;
    case State::kClosed:
      return from == State::kOpen;
    case State::kReleased:
      return from == State::kClosed;
    case State::kEmpty:
      return from == State::kOpen || from == State::kClosed;
  }
  return false;
}

}  // namespace

void NewFile::adopt(FileHandle handle, std::string path) {
  handle_ = handle;
  path_ = std::move(path);
  moveTo(State::kOpen);
}

int NewFile::write(const char* data, std::size_t size) {
  // Writing to a closed file that is still ours also removes it, since `fail` discards it.
  if (state_ != State::kOpen) return fail(FileStep::kWrite, EBADF);
  if (const int error = disk_.write(handle_, data, size)) return fail(FileStep::kWrite, error);
  return 0;
}

int NewFile::syncAndClose(FileStep closeStep) {
  if (state_ != State::kOpen) return fail(FileStep::kWrite, EBADF);
  if (const int error = disk_.sync(handle_)) return fail(FileStep::kSync, error);
  moveTo(State::kClosed);  // a failed close still closes the file
  // The state is already closed here, so the `discard` in `fail` removes the file without closing
  // the handle twice.
  if (const int error = disk_.close(handle_)) return fail(closeStep, error);
  return 0;
}

int NewFile::fail(FileStep step, int error) {
  failedStep_ = step;
  discard();
  return error;
}

// Does nothing when empty or released, so the destructor may follow a `fail`.
void NewFile::discard() {
  if (state_ == State::kOpen) disk_.close(handle_);
  if (state_ == State::kOpen || state_ == State::kClosed) {
    disk_.remove(path_);
    moveTo(State::kEmpty);
  }
}

void NewFile::moveTo(State next) {
  assert(hasArrow(state_, next));
  // Only a file that was made is open, closed or handed over.
  assert(next == State::kEmpty || !path_.empty());
  state_ = next;
}
