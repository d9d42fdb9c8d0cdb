// The file operations that the data file needs, behind one interface so that
// tests can make any of them fail. Every operation returns 0 on success or an
// errno-style code (ENOENT, EACCES, ENOSPC, EIO, ...) on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// A file opened through a `Disk`: a descriptor or a system handle.
using FileHandle = std::intptr_t;

/// Opening, reading, writing and replacing files.
class Disk {
 public:
  virtual ~Disk() = default;

  /// Opens the existing file `path` for reading and sets `handle`.
  /// Returns 0, or ENOENT when there is no such file, or another code.
  virtual int openForRead(const std::string& path, FileHandle& handle) = 0;

  /// Reads up to `capacity` bytes into `buffer` and sets `got` to how many
  /// (0 at the end of the file). Returns 0 or a code.
  virtual int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) = 0;

  /// Creates a new file with a unique name in the directory of `target`, open
  /// for writing, with the permissions of `target` (or the usual ones for a
  /// new file when `target` does not exist). Sets `handle` and `tempPath`.
  /// Returns 0 or a code.
  virtual int createTempFor(const std::string& target, FileHandle& handle, std::string& tempPath) = 0;

  /// Writes all `size` bytes of `data`. Returns 0 or a code.
  virtual int write(FileHandle handle, const char* data, std::size_t size) = 0;

  /// Flushes what was written to the storage device. Returns 0 or a code.
  virtual int sync(FileHandle handle) = 0;

  /// Closes the file. Returns 0 or a code (a late write error, say).
  virtual int close(FileHandle handle) = 0;

  /// Renames `from` to `to`, replacing `to` if it exists, so that a reader
  /// of `to` sees the old file or the new one and never a mixture. Returns 0
  /// or the code of a failed rename. Once renamed, the directory entry is
  /// flushed to the storage device where the system can do it (POSIX: an
  /// fsync of the directory). A directory that cannot be opened or flushed
  /// for this is not reported: some file systems can do neither, and the
  /// rename has happened all the same, so a failure reported then would
  /// tell the user that the new file is not there when it is. What is left
  /// to chance is only whether the rename survives a power loss soon after.
  virtual int replace(const std::string& from, const std::string& to) = 0;

  /// Deletes the file `path`. Returns 0 or a code.
  virtual int remove(const std::string& path) = 0;

  /// Returns how this system's text files end a line: "\n", or "\r\n" on
  /// Windows.
  virtual std::string_view lineEnd() const = 0;
};

/// Returns the disk of the machine the program runs on.
Disk& systemDisk();
