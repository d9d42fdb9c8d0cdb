// The file operations that the data file's loads and saves make, behind one
// interface so that tests can run them in memory and make any of them fail
// (the process's own calls are `Process`'s, in process.h). Every operation
// returns 0 on success or an errno-style code (ENOENT, EACCES, ENOSPC, EIO,
// ...) on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// A file opened through a `Disk`: a descriptor or a system handle.
using FileHandle = std::intptr_t;

/// Codes of the program's own, beside the errno-style ones, for failures
/// that no errno code names; far above every errno value.
inline constexpr int kErrorNotRegularFile = 0x10001;  ///< the path names a folder, FIFO, device or socket
inline constexpr int kErrorLockNotRegular =
    0x10002;  ///< the lock file is a link, folder, FIFO, ... not a plain file
inline constexpr int kErrorNoFileLeft =
    0x10003;  ///< ENOSPC with space left: the file system can make no more files
inline constexpr int kErrorAclNotKept =
    0x10004;  ///< a new file cannot be given the access list (ACL) of `like`

/// What a path names, when it is not a plain file.
enum class FileKind {
  kRegular,  ///< a plain file
  kFolder,
  kFifo,    ///< a named pipe
  kDevice,  ///< a character or block device
  kSocket,
  kOther,  ///< anything else that is not a plain file
};

/// What a save must know of the file a path names, a link followed.
struct FileFacts {
  bool exists = false;                 ///< the path names something; the rest holds only then
  FileKind kind = FileKind::kRegular;  ///< what it is: a plain file, or what else
  std::uint64_t device = 0;            ///< with `inode`, which file it is (Windows: volume and file index)
  std::uint64_t inode = 0;
  std::uint64_t size = 0;  ///< its length in bytes
  /// Its last modification, a stamp compared for equality (`sameVersion`),
  /// and which a save also reads as nanoseconds since 1970 by the system
  /// clock, to tell a change its file system's coarse times may hide: each
  /// disk turns its system's stamp into that unit (see its `inspect`).
  std::int64_t modified = 0;
  std::uint64_t links = 1;         ///< how many names it has (hard links)
  int writeError = 0;              ///< 0 when this user may write it; else why not (EACCES, EROFS)
  bool ownerGivable = true;        ///< a new file this user makes can be given its owner and group
  bool folderTakesNewFile = true;  ///< this user may create a file in its folder and rename it over it

  /// True when it is a plain file (not a folder, say).
  bool regular() const { return kind == FileKind::kRegular; }

  /// True when `other` is the same file, unchanged: same identity, size and
  /// modification time.
  bool sameVersion(const FileFacts& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified;
  }
};

/// Opening, reading, writing and replacing files: every call a load or a
/// save makes, and the line end of the text files it writes.
class Disk {
 public:
  virtual ~Disk() = default;

  /// Opens the existing file `path` for reading and sets `handle`, without
  /// waiting on what is not a plain file (a FIFO, a device). Returns 0, or
  /// ENOENT when there is no such file, kErrorNotRegularFile when it is not
  /// a plain file, or another code.
  virtual int openForRead(const std::string& path, FileHandle& handle) = 0;

  /// Reads up to `capacity` bytes into `buffer` and sets `got` to how many
  /// (0 at the end of the file). Returns 0 or a code.
  virtual int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) = 0;

  /// Creates a new file with a unique name, "<target>.tmp-XXXXXX", in the
  /// directory of `target`, open for writing. It gets the permissions of the
  /// file `like` (the usual ones for a new file when `like` does not exist)
  /// and, where this user may give them, its owner and group; a group that
  /// cannot be given takes the group's permissions with it, so that the new
  /// file is never readable by more people than `like`. It gets the access
  /// list (ACL) of `like` too; kErrorAclNotKept when it cannot be given it.
  /// (Windows: the list is given at the file's creation; where it cannot
  /// be, the file is made with its folder's security instead, and a save's
  /// new file is given the data file's list as it replaces it.)
  /// On a file system that keeps no permissions or owners (FAT, say) it
  /// keeps what the file system gives, where that lets no more people read
  /// it. ENOSPC while space is left, for want of a free file slot (inode),
  /// is kErrorNoFileLeft. Sets `handle` and `tempPath`. Returns 0 or a code.
  virtual int createTempFor(const std::string& target, const std::string& like, FileHandle& handle,
                            std::string& tempPath) = 0;

  /// Creates the file `path`, which must not exist yet (EEXIST if it does),
  /// open for writing, with the permissions and owner of `like` as
  /// `createTempFor` gives them, and its access list: on Windows too,
  /// kErrorAclNotKept, no file being made, when it cannot be given it. The
  /// new name is flushed to the storage device at once where the system can
  /// do it (POSIX: an fsync of the directory), so that once the file's bytes
  /// are synced a crash keeps them under it. Returns 0 or a code.
  virtual int createNew(const std::string& path, const std::string& like, FileHandle& handle) = 0;

  /// Opens the existing file `path` for writing from its start, keeping its
  /// bytes until they are written over. Returns 0 or a code.
  virtual int openForUpdate(const std::string& path, FileHandle& handle) = 0;

  /// Opens the file `path` for adding to its end, each write going after
  /// what it holds, and sets `size` to how long it is now; never reads it.
  /// A missing file is made as `createNew` makes it: with the permissions,
  /// owner and access list of `like` (kErrorAclNotKept, no file made, when
  /// it cannot be given the list), its new name flushed to the storage
  /// device where the system can do it. An existing file keeps its own.
  /// Returns 0 or a code (kErrorNotRegularFile for what is not a plain
  /// file).
  virtual int openForAppend(const std::string& path, const std::string& like, FileHandle& handle,
                            std::uint64_t& size) = 0;

  /// Makes the open file `size` bytes long: a longer file gets the space on
  /// the storage device now where the system can reserve it, so that later
  /// writes up to `size` do not run out of it; a shorter one is cut.
  /// Returns 0 or a code.
  virtual int resize(FileHandle handle, std::uint64_t size) = 0;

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

  /// Sets `facts` for the file `path` names, following a link. A path that
  /// names nothing sets `facts.exists` false and returns 0. Returns 0 or a
  /// code.
  virtual int inspect(const std::string& path, FileFacts& facts) = 0;

  /// Sets `resolved` to the file that `path` stands for: `path` itself, or
  /// the file a symbolic link at `path` names. Sets `dangling` when `path`
  /// is a link to nothing, `resolved` then being the link's target as it is
  /// written. Returns 0 or a code (a loop of links, say).
  virtual int resolve(const std::string& path, std::string& resolved, bool& dangling) = 0;

  /// Sets `names` to the names of the entries of the directory `path`.
  /// Returns 0 or a code.
  virtual int listDirectory(const std::string& path, std::vector<std::string>& names) = 0;

  /// Returns how this system's text files end a line: "\n", or "\r\n" on
  /// Windows.
  virtual std::string_view lineEnd() const = 0;
};
