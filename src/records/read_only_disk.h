// A disk through which nothing can be written: for the modes that only read
// the data file (an export), so that no step of a load, not even the backup
// of a damaged file, writes anything beside it while another copy of the
// program may be at work on it.
#pragma once

#include <cerrno>

#include "records/disk.h"

/// Passes the calls that read on to `next`, and refuses every one that would
/// write, create, rename or remove a file, with EROFS.
class ReadOnlyDisk final : public Disk {
 public:
  explicit ReadOnlyDisk(Disk& next) : next_(next) {}

  int openForRead(const std::string& path, FileHandle& handle) override {
    return next_.openForRead(path, handle);
  }
  int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) override {
    return next_.read(handle, buffer, capacity, got);
  }
  int createTempFor(const std::string&, const std::string&, FileHandle&, std::string&) override {
    return EROFS;
  }
  int createNew(const std::string&, const std::string&, FileHandle&) override { return EROFS; }
  int openForUpdate(const std::string&, FileHandle&) override { return EROFS; }
  int resize(FileHandle, std::uint64_t) override { return EROFS; }
  int write(FileHandle, const char*, std::size_t) override { return EROFS; }
  int sync(FileHandle) override { return EROFS; }
  int close(FileHandle handle) override { return next_.close(handle); }
  int replace(const std::string&, const std::string&) override { return EROFS; }
  int remove(const std::string&) override { return EROFS; }
  int inspect(const std::string& path, FileFacts& facts) override { return next_.inspect(path, facts); }
  int resolve(const std::string& path, std::string& resolved, bool& dangling) override {
    return next_.resolve(path, resolved, dangling);
  }
  int listDirectory(const std::string& path, std::vector<std::string>& names) override {
    return next_.listDirectory(path, names);
  }
  std::string_view lineEnd() const override { return next_.lineEnd(); }

 private:
  Disk& next_;
};
