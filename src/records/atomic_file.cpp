#include "records/atomic_file.h"

#include <cassert>
#include <string>
#include <utility>

namespace {

// Whether the diagram in atomic_file.h has an arrow from `from` to `to`.
[[maybe_unused]] constexpr bool hasArrow(AtomicFile::State from, AtomicFile::State to) {
  using State = AtomicFile::State;
  switch (to) {
    case State::kPrepared:
      return false;
    case State::kWriting:
      return from == State::kPrepared;
    case State::kFailed:
      return from == State::kPrepared || from == State::kWriting;
    case State::kCommitted:
    case State::kKept:
      return from == State::kWriting;
  }
  return false;
}

// The state of the new file that goes with the replacement's `state`.
[[maybe_unused]] constexpr NewFile::State newFileIn(AtomicFile::State state) {
  using State = AtomicFile::State;
  switch (state) {
    case State::kWriting:
      return NewFile::State::kOpen;
    case State::kCommitted:
    case State::kKept:
      return NewFile::State::kReleased;
    case State::kPrepared:
    case State::kFailed:
      break;
  }
  return NewFile::State::kEmpty;
}

}  // namespace

AtomicFile::AtomicFile(Disk& disk, std::string target, std::string like)
    : disk_(disk), target_(std::move(target)), like_(std::move(like)), file_(disk) {}

int AtomicFile::open() {
  FileHandle handle = -1;
  std::string tempPath;
  if (const int error = disk_.createTempFor(target_, like_, handle, tempPath)) {
    file_.fail(FileStep::kCreateTemp, error);
    moveTo(State::kFailed);
    return error;
  }
  file_.adopt(handle, std::move(tempPath));
  moveTo(State::kWriting);
  return 0;
}

int AtomicFile::write(const char* data, std::size_t size) {
  const int error = file_.write(data, size);
  if (error != 0 && state_ == State::kWriting) moveTo(State::kFailed);
  return error;
}

int AtomicFile::commit() {
  if (const int error = file_.syncAndClose(FileStep::kCloseTemp)) {
    if (state_ == State::kWriting) moveTo(State::kFailed);
    return error;
  }
  FileFacts before;
  const bool targetWasThere = disk_.inspect(target_, before) == 0 && before.exists;
  if (const int error = disk_.replace(file_.path(), target_)) {
    // A replacement can fail after the system took the target away (Windows
    // removes the old file before it renames the new one): the new file,
    // written whole, is then the only copy, and is left for the next start
    // to keep.
    FileFacts after;
    const bool kept = targetWasThere && (disk_.inspect(target_, after) != 0 || !after.exists);
    if (kept) file_.release();
    file_.fail(FileStep::kReplace, error);
    replaceError_ = error;
    moveTo(kept ? State::kKept : State::kFailed);
    return error;
  }
  file_.release();
  moveTo(State::kCommitted);
  return 0;
}

void AtomicFile::moveTo(State next) {
  assert(hasArrow(state_, next));
  assert(file_.state() == newFileIn(next));
  state_ = next;
}
