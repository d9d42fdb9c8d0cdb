#include "records/file_copy.h"

#include <cerrno>
#include <utility>

NewNamedFile::NewNamedFile(Disk& disk, NameFor nameFor, std::string like)
    : disk_(disk), nameFor_(std::move(nameFor)), like_(std::move(like)) {}

NewNamedFile::~NewNamedFile() { discard(); }

int NewNamedFile::fail(FileStep step, int error) {
  failedStep_ = step;
  discard();
  return error;
}

void NewNamedFile::discard() {
  if (open_) {
    disk_.close(handle_);
    open_ = false;
  }
  if (exists_) {
    disk_.remove(path_);
    exists_ = false;
  }
}

int NewNamedFile::open() {
  int error = EEXIST;
  for (int attempt = 1; attempt <= 1000 && error == EEXIST; ++attempt) {
    path_ = nameFor_(attempt);
    error = disk_.createNew(path_, like_, handle_);
  }
  if (error != 0) return fail(FileStep::kCreateCopy, error);
  open_ = true;
  exists_ = true;
  return 0;
}

int NewNamedFile::write(const char* data, std::size_t size) {
  if (!open_) return fail(FileStep::kWrite, EBADF);
  if (const int error = disk_.write(handle_, data, size)) return fail(FileStep::kWrite, error);
  return 0;
}

int NewNamedFile::commit() {
  if (!open_) return fail(FileStep::kWrite, EBADF);
  if (const int error = disk_.sync(handle_)) return fail(FileStep::kSync, error);
  open_ = false;
  if (const int error = disk_.close(handle_)) return fail(FileStep::kCloseCopy, error);
  exists_ = false;
  return 0;
}
