/*
 * Creates a file under the first free name of a series, and reads whole files block by block, to
 * hash them or to hold them in memory. Both readers share one loop, which hands each block to a
 * callback and stops at its first nonzero code. Errors come back as errno-style codes, 0 meaning
 * success.
 */
#include "records/file_copy.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

NewNamedFile::NewNamedFile(Disk& disk, NameFor nameFor, std::string like)
    : disk_(disk), nameFor_(std::move(nameFor)), like_(std::move(like)), file_(disk) {}

int NewNamedFile::open() {
  // Starting at EEXIST lets the first attempt run; with two names taken, the third is created, and
  // after 1000 the caller gets EEXIST.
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
  // Reached only once synced and closed; until then `file_` still owns the file and removes it.
  file_.release();
  return 0;
}

namespace {

// Reads the file `path` whole, handing each block to `take(data, size)`,
// which returns 0 or a code that stops the reading. Returns 0 or a code.
template <typename Take>
int readBlocks(Disk& disk, const std::string& path, Take&& take) {
  FileHandle in = -1;
  if (const int error = disk.openForRead(path, in)) return error;
  const std::unique_ptr<char[]> block(new char[kFileBlockSize]);
  int error = 0;
  for (;;) {
    std::size_t got = 0;
    error = disk.read(in, block.get(), kFileBlockSize, got);
    if (error != 0 || got == 0) break;
    error = take(block.get(), got);
    if (error != 0) break;
  }
  disk.close(in);
  return error;
}

}  // namespace

int hashFile(Disk& disk, const std::string& path, std::uint64_t& hash, std::uint64_t& size) {
  ContentHash content;
  std::uint64_t total = 0;
  const int error = readBlocks(disk, path, [&](const char* data, std::size_t got) {
    content.add(data, got);
    total += got;
    return 0;
  });
  // On failure both outputs keep their old values.
  if (error == 0) {
    hash = content.value();
    size = total;
  }
  return error;
}

int readWholeFile(Disk& disk, const std::string& path, std::string& bytes) {
  bytes.clear();
  return readBlocks(disk, path, [&bytes](const char* data, std::size_t got) {
    // An exception escaping here would skip the `disk.close` in `readBlocks`.
    try {
      bytes.append(data, got);
    } catch (const std::bad_alloc&) {
      return ENOMEM;
    }
    return 0;
  });
}
