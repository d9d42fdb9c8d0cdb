#include "records/file_copy.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

NewNamedFile::NewNamedFile(Disk& disk, NameFor nameFor, std::string like)
    : disk_(disk), nameFor_(std::move(nameFor)), like_(std::move(like)), file_(disk) {}

int NewNamedFile::open() {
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

int hashFile(Disk& disk, const std::string& path, std::uint64_t& hash, std::uint64_t& size) {
  FileHandle in = -1;
  if (const int error = disk.openForRead(path, in)) return error;
  ContentHash content;
  const std::unique_ptr<char[]> block(new char[kFileBlockSize]);
  std::uint64_t total = 0;
  int error = 0;
  for (;;) {
    std::size_t got = 0;
    error = disk.read(in, block.get(), kFileBlockSize, got);
    if (error != 0 || got == 0) break;
    content.add(block.get(), got);
    total += got;
  }
  disk.close(in);
  if (error == 0) {
    hash = content.value();
    size = total;
  }
  return error;
}
