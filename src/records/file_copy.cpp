/*
 * Creates a file under the first unused name of a series, then flushes and closes it on `commit`.
 * `release` comes only after that succeeds, since until then the file is to be removed.
 */
#include "records/file_copy.h"

#include <cerrno>
#include <utility>

NewNamedFile::NewNamedFile(Disk& disk, NameFor nameFor, std::string like)
    : disk_(disk), nameFor_(std::move(nameFor)), like_(std::move(like)), file_(disk) {}

int NewNamedFile::open() {
  // Starts as EEXIST so that the first attempt runs; any other error ends the search at once.
  int error = EEXIST;
  std::string path;
  FileHandle handle = -1;
  for (int attempt = 1; attempt <= 1000 && error == EEXIST; ++attempt) {
    path = nameFor_(attempt);
    error = disk_.createNew(path, like_, handle);
  }
  if (error != 0) return file_.fail(FileStep::kCreateCopy, error);
  file_.adopt(handle, std::move(path));
  return 0;
}

int NewNamedFile::commit() {
  if (const int error = file_.syncAndClose(FileStep::kCloseCopy)) return error;
  file_.release();
  return 0;
}
