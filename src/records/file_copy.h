// Copying a file as it is on disk, to a replacement of another file (an
// `AtomicFile`) or to a file under a name of its own (a `NewNamedFile`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "records/content_hash.h"
#include "records/disk.h"
#include "records/file_step.h"
#include "records/new_file.h"

/// A new file under the first name of a series that no file has yet, such
/// as "<file>.changed-YYYYMMDD-HHMMSS", then "-2", "-3"... Until `commit`
/// succeeds, a failure removes what was made of it, and so does the end of
/// the object: a half-made copy is never left under a name that looks whole.
class NewNamedFile {
 public:
  /// The `attempt`-th name of the series, from 1.
  using NameFor = std::function<std::string(int attempt)>;

  /// Prepares a file named by `nameFor`, with the permissions and owner of
  /// the file `like` (see `Disk::createNew`); nothing is created yet.
  NewNamedFile(Disk& disk, NameFor nameFor, std::string like);

  /// Creates the file under the first free name, of at most 1000 tried.
  /// Returns 0 or an errno-style code.
  int open();
  /// Appends `size` bytes. Returns 0 or a code.
  int write(const char* data, std::size_t size) { return file_.write(data, size); }
  /// Flushes the file to the storage device and closes it. Returns 0 or a
  /// code.
  int commit();
  /// Returns which step failed last, or `FileStep::kNone`.
  FileStep failedStep() const { return file_.failedStep(); }
  /// Returns the name the file was made under, once `open` succeeded.
  const std::string& path() const { return file_.path(); }

 private:
  Disk& disk_;
  NameFor nameFor_;
  std::string like_;
  NewFile file_;
};

/// The size of the blocks in which the record layer reads and writes files.
inline constexpr std::size_t kFileBlockSize = std::size_t{64} * 1024;

/// Sets `hash` to the `ContentHash` of the file `path` as it is now, and
/// `size` to how many bytes it holds, reading it whole. Returns 0 or a code.
int hashFile(Disk& disk, const std::string& path, std::uint64_t& hash, std::uint64_t& size);

/// Sets `bytes` to everything the file `path` holds, reading it whole (a
/// file that is not a plain file is not opened: see `Disk::openForRead`).
/// Returns 0 or a code (ENOMEM when it does not fit in memory).
int readWholeFile(Disk& disk, const std::string& path, std::string& bytes);

/// Copies the file `from`, as it is on disk, to `to` (an `AtomicFile` or a
/// `NewNamedFile`, not yet opened): opens it, writes every byte and commits
/// it; on any failure `to` removes what it made. Adds the bytes copied to
/// `hash` when one is given. Returns 0 or a code, and sets `step` to what
/// failed (`FileStep::kReadOriginal` for `from`).
template <typename Target>
int copyFile(Disk& disk, const std::string& from, Target& to, FileStep& step, ContentHash* hash = nullptr) {
  FileHandle in = -1;
  step = FileStep::kReadOriginal;
  if (const int error = disk.openForRead(from, in)) return error;
  int error = to.open();
  const std::unique_ptr<char[]> block(new char[kFileBlockSize]);
  bool readFailed = false;
  while (error == 0) {
    std::size_t got = 0;
    error = disk.read(in, block.get(), kFileBlockSize, got);
    if (error != 0) {
      readFailed = true;
      break;
    }
    if (got == 0) {
      error = to.commit();
      break;
    }
    if (hash != nullptr) hash->add(block.get(), got);
    error = to.write(block.get(), got);
  }
  disk.close(in);
  if (error != 0 && !readFailed) step = to.failedStep();
  return error;
}
