#include "records/atomic_file.h"

#include <cerrno>
#include <utility>

AtomicFile::AtomicFile(Disk& disk, std::string target, std::string like)
    : disk_(disk), target_(std::move(target)), like_(std::move(like)) {}

AtomicFile::~AtomicFile() { discard(); }

int AtomicFile::fail(FileStep step, int error) {
  failedStep_ = step;
  discard();
  return error;
}

void AtomicFile::discard() {
  if (open_) {
    disk_.close(handle_);
    open_ = false;
  }
  if (tempExists_) {
    disk_.remove(tempPath_);
    tempExists_ = false;
  }
}

int AtomicFile::open() {
  if (const int error = disk_.createTempFor(target_, like_, handle_, tempPath_))
    return fail(FileStep::kCreateTemp, error);
  open_ = true;
  tempExists_ = true;
  return 0;
}

int AtomicFile::write(const char* data, std::size_t size) {
  if (!open_) return fail(FileStep::kWrite, EBADF);
  if (const int error = disk_.write(handle_, data, size)) return fail(FileStep::kWrite, error);
  return 0;
}

int AtomicFile::commit() {
  if (!open_) return fail(FileStep::kWrite, EBADF);
  if (const int error = disk_.sync(handle_)) return fail(FileStep::kSync, error);
  open_ = false;
  if (const int error = disk_.close(handle_)) return fail(FileStep::kCloseTemp, error);
  FileFacts before;
  const bool targetWasThere = disk_.inspect(target_, before) == 0 && before.exists;
  if (const int error = disk_.replace(tempPath_, target_)) {
    // A replacement can fail after the system took the target away (Windows
    // removes the old file before it renames the new one): the new file,
    // written whole, is then the only copy, and is left for the next start
    // to keep.
    FileFacts after;
    if (targetWasThere && (disk_.inspect(target_, after) != 0 || !after.exists)) tempExists_ = false;
    return fail(FileStep::kReplace, error);
  }
  tempExists_ = false;
  return 0;
}
