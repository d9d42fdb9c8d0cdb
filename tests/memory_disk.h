// A disk that keeps its files in memory, for tests whose many saves need not
// reach a storage device: nothing is synced, no folder is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/disk.h"

/// Plain files in one flat folder in memory, named by the paths the program
/// gives them ("./" in front ignored). Every call of the program's loads and
/// saves behaves as on a POSIX system whose files all are plain, unlinked,
/// this user's and writable.
class MemoryDisk final : public Disk {
 public:
  /// Makes `bytes` the whole of the file `path`, as another program would.
  void setFile(const std::string& path, std::string_view bytes);
  /// Returns the bytes of the file `path`, or nothing when there is none.
  std::optional<std::string> file(const std::string& path) const;
  /// Returns the names of the files, sorted.
  std::vector<std::string> names() const;
  /// Returns how many calls of `sync` were made.
  int syncs() const { return syncs_; }
  /// Returns how many files are open.
  std::size_t openFiles() const { return open_.size(); }

  int openForRead(const std::string& path, FileHandle& handle) override;
  int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) override;
  int createTempFor(const std::string& target, const std::string& like, FileHandle& handle,
                    std::string& tempPath) override;
  int createNew(const std::string& path, const std::string& like, FileHandle& handle) override;
  int openForUpdate(const std::string& path, FileHandle& handle) override;
  int openForAppend(const std::string& path, const std::string& like, FileHandle& handle,
                    std::uint64_t& size) override;
  int resize(FileHandle handle, std::uint64_t size) override;
  int write(FileHandle handle, const char* data, std::size_t size) override;
  int sync(FileHandle handle) override;
  int close(FileHandle handle) override;
  int replace(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int inspect(const std::string& path, FileFacts& facts) override;
  int resolve(const std::string& path, std::string& resolved, bool& dangling) override;
  int listDirectory(const std::string& path, std::vector<std::string>& names) override;
  std::string_view lineEnd() const override { return "\n"; }

 private:
  // A file's bytes and what `inspect` tells of it; shared by its name and
  // its open handles, so that a file renamed or removed while open stays
  // what they read and write.
  struct File {
    std::string bytes;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;
  };
  // An open file and where in it the next read or write goes: for one
  // opened for adding to it, always its end.
  struct Open {
    std::shared_ptr<File> file;
    std::size_t position = 0;
    bool writable = false;
    bool append = false;
  };

  std::shared_ptr<File> find(const std::string& path) const;
  std::shared_ptr<File> make(const std::string& path);
  FileHandle openHandle(std::shared_ptr<File> file, bool writable);
  Open* opened(FileHandle handle);
  // Marks `file` as changed now.
  void touch(File& file);

  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<FileHandle, Open> open_;
  FileHandle nextHandle_ = 3;
  std::uint64_t nextInode_ = 1;
  std::uint64_t nextTemp_ = 0;
  std::int64_t lastStamp_ = 0;
  int syncs_ = 0;
};
