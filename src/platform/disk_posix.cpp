// The system disk on POSIX systems. Making it ignores SIGXFSZ, so that a
// file-size limit (a shell's `ulimit -f`) fails a write with EFBIG, which a
// save survives, instead of killing the program in the middle of it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix_io.h"
#include "platform/system.h"
#include "records/data_file_names.h"
#include "records/disk.h"
#include "records/path_parts.h"
#include "records/process.h"

namespace {

// Flushes the directory that holds `path` to the storage device, so that a
// name made or changed in it survives a crash. A directory that cannot be
// opened or flushed is left as it is: some file systems can do neither.
void syncDirectoryOf(const std::string& path) {
  const std::string folder = folderToOpen(path, "/");
  const int dir =
      retryOnInterrupt([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (dir < 0) return;
  retryOnInterrupt([dir] { return ::fsync(dir); });
  closeFile(dir);
}

// The permissions a newly created file gets: 0666 less the umask.
mode_t usualNewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666) & ~mask;
}

// The descriptor a handle of this disk holds.
int fd(FileHandle handle) { return static_cast<int>(handle); }

// The extended attribute in which Linux file systems keep a file's access
// list (ACL) beyond its permission bits.
constexpr const char* kAclAttribute = "system.posix_acl_access";

// How many times the lock file is looked for and made before giving up:
// enough for another copy that makes it or removes it meanwhile.
constexpr int kLockTries = 5;

// What a file of mode `mode` is.
FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

// Opens the plain file `path` with `flags`, without waiting on a FIFO or a
// device in its place: opened without blocking, its type checked on the open
// descriptor, then made blocking again. Returns the descriptor, or -1 with
// `error` set (kErrorNotRegularFile for what is not a plain file).
int openPlainFile(const std::string& path, int flags, int& error) {
  const int file = retryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK); });
  if (file < 0) {
    error = errno;
    return -1;
  }
  struct stat opened {};
  error = ::fstat(file, &opened) != 0 ? errno : (S_ISREG(opened.st_mode) ? 0 : kErrorNotRegularFile);
  if (error != 0) {
    ::close(file);
    return -1;
  }
  const int status = ::fcntl(file, F_GETFL);
  if (status >= 0) ::fcntl(file, F_SETFL, status & ~O_NONBLOCK);
  return file;
}

// The code for a new file in `folder` that could not be made, from errno:
// ENOSPC with space left is a file system out of file slots (inodes).
int creationError(const std::string& folder) {
  const int error = errno;
  if (error != ENOSPC) return error;
  struct statvfs system {};
  if (::statvfs(folder.c_str(), &system) != 0) return error;
  // Some file systems make file slots as they go and count none (f_files 0).
  const bool noSlot = system.f_files > 0 && (system.f_ffree == 0 || system.f_favail == 0);
  return noSlot && system.f_bavail > 0 ? kErrorNoFileLeft : error;
}

// Sets the permissions of the new file `file` to `mode`. A file system that
// keeps none (FAT through FUSE: ENOSYS) refuses; the file then stays as the
// file system made it, where that lets no more people in than `mode` does,
// so that a refusal on a file system that keeps them is never a file more
// open than wanted. Returns 0 or a code.
int setMode(int file, mode_t mode) {
  if (retryOnInterrupt([&] { return ::fchmod(file, mode); }) == 0) return 0;
  const int error = errno;
  if (error != ENOSYS && error != EOPNOTSUPP && error != EPERM) return error;
  struct stat made {};
  const auto others = static_cast<mode_t>(S_IRWXG | S_IRWXO);
  if (::fstat(file, &made) != 0 || (made.st_mode & others & ~mode) != 0) return error;
  return 0;
}

// Gives the new file `file` the access list of the file `like`: its own, or
// none where `like` has none (a folder's default list gives a new file one).
// Returns 0, or kErrorAclNotKept when `file` cannot be given it.
int copyAcl(int file, const std::string& like) {
  std::vector<char> acl(512);
  ssize_t size = -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    size = retryOnInterrupt([&] { return ::getxattr(like.c_str(), kAclAttribute, acl.data(), acl.size()); });
    if (size >= 0 || errno != ERANGE) break;
    const ssize_t needed =
        retryOnInterrupt([&] { return ::getxattr(like.c_str(), kAclAttribute, nullptr, 0); });
    if (needed <= 0) break;
    acl.resize(static_cast<std::size_t>(needed));
  }
  if (size < 0 && errno == ENODATA) {
    // No list beyond the permission bits: nor may the new file have one.
    if (retryOnInterrupt([&] { return ::fremovexattr(file, kAclAttribute); }) == 0) return 0;
    if (errno == ENODATA || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    return kErrorAclNotKept;
  }
  if (size < 0)
    return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : kErrorAclNotKept;  // a file system without lists
  const auto length = static_cast<std::size_t>(size);
  if (retryOnInterrupt([&] { return ::fsetxattr(file, kAclAttribute, acl.data(), length, 0); }) != 0) {
    return kErrorAclNotKept;
  }
  return 0;
}

// True when this process may give a file it makes the owner `uid` and the
// group `gid`: they are its own, or it is the superuser.
bool mayGiveOwner(uid_t uid, gid_t gid) {
  const uid_t me = ::geteuid();
  if (me == 0) return true;
  if (uid != me) return false;
  if (gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Gives the new file `file` the permissions of the file `like`, its access
// list, and its owner and group where this process may; without the group,
// the group's permissions go too, and the access list, whose group entries
// would go to the new file's group. A `like` that is not a regular file
// gives the usual permissions of a new file. Returns 0 or a code.
int takePermissionsOf(int file, const std::string& like) {
  struct stat model {};
  if (::stat(like.c_str(), &model) != 0 || !S_ISREG(model.st_mode)) return setMode(file, usualNewFileMode());
  auto mode = static_cast<mode_t>(model.st_mode & 07777);
  struct stat made {};
  if (::fstat(file, &made) != 0) return errno;
  bool groupGiven = true;
  if (made.st_uid != model.st_uid || made.st_gid != model.st_gid) {
    const auto giveOwner = [file](uid_t uid, gid_t gid) {
      return retryOnInterrupt([&] { return ::fchown(file, uid, gid); }) == 0;
    };
    if (!giveOwner(model.st_uid, model.st_gid) && !giveOwner(static_cast<uid_t>(-1), model.st_gid)) {
      mode &= static_cast<mode_t>(~(S_IRWXG | S_ISGID));
      groupGiven = false;
    }
  }
  // After the owner: a change of owner clears the set-id bits. The access
  // list last: it sets the group bits again, to its mask.
  if (const int error = setMode(file, mode)) return error;
  return groupGiven ? copyAcl(file, like) : 0;
}

// Takes the file `file` just created at `path` (or -1 and errno, when it
// could not be) as a new file like `like` (see `takePermissionsOf`), into
// `handle`; one that cannot be given them is removed. Returns 0 or a code.
int adoptNewFile(int file, const char* path, const std::string& like, FileHandle& handle) {
  if (file < 0) return creationError(folderToOpen(path, "/"));
  if (const int error = takePermissionsOf(file, like)) {
    closeFile(file);
    retryOnInterrupt([path] { return ::unlink(path); });
    return error;
  }
  handle = file;
  return 0;
}

// True when `error`, from a request to reserve space, says that the file
// system cannot reserve it (exFAT and FAT through FUSE, NFSv3, many FUSE file
// systems: EOPNOTSUPP; ENOSYS, EINVAL), or not through this descriptor
// (EBADF), rather than that there is no room.
bool reservationRefused(int error) {
  return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EBADF;
}

// Asks the file system for the first `length` bytes of `file` on the storage
// device, the file made that long. Returns 0 or a code. Linux's own call, not
// posix_fallocate: where the file system has none, glibc's posix_fallocate
// reads and writes a byte of each block through the descriptor instead,
// which fails on a file open for writing only (EBADF) once it is 4 KB long.
// Elsewhere no such call is relied on, and the space is written.
int reserveSpace(int file, off_t length) {
#if defined(__linux__)
  return retryOnInterrupt([&] { return ::fallocate(file, 0, 0, length); }) == 0 ? 0 : errno;
#else
  static_cast<void>(file);
  static_cast<void>(length);
  return EOPNOTSUPP;
#endif
}

// NUL bytes to write where space cannot be reserved.
constexpr std::size_t kZeroBlock = std::size_t{64} * 1024;
const char kZeros[kZeroBlock] = {};

// Makes `file`, now `size` bytes long, `length` bytes long with NUL bytes
// after its old end, the space taken on the storage device now: reserved by
// the file system where it can be, else written, which takes the blocks as
// any write does (a full disk fails here; the caller's flush then makes them
// the file's). Returns 0 or a code.
int growFile(int file, off_t size, off_t length) {
  const int refusal = reserveSpace(file, length);
  if (!reservationRefused(refusal)) return refusal;
  for (off_t at = size; at < length;) {
    const auto piece = static_cast<std::size_t>(std::min<off_t>(length - at, static_cast<off_t>(kZeroBlock)));
    if (const int error = writeAllAt(file, kZeros, piece, at)) return error;
    at += static_cast<off_t>(piece);
  }
  return 0;
}

// Sets an open-file-description lock of `type` (F_RDLCK, F_WRLCK) on the
// whole of the open file `file`, without waiting. Such a lock belongs to the
// descriptor's open file description, not to the process, so the close of
// another descriptor of the same file (a load's, a save's) keeps it.
// Returns 0, EWOULDBLOCK when another holds a lock in the way, or the code
// of a file system without such locks.
int lockWhole(int file, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;  // from the start, l_len 0: to any length
  if (retryOnInterrupt([&] { return ::fcntl(file, F_OFD_SETLK, &whole); }) == 0) return 0;
  return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
}

// True when a process other than this one holds a lock on the open file
// `file` that a write lock would meet. Unknown counts as none.
bool lockedElsewhere(int file) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return ::fcntl(file, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
}

// Locks the plain file `path` for as long as the returned descriptor stays
// open, as `Process::lockFileItself` says, or returns -1 with `error` set.
// What is held is a read lock, so that programs that take a read lock to
// read the file still can. It is taken through a write lock, which no other
// process may hold beside any lock of the file: of two copies that start at
// once, one alone has it, and a copy that finds the read lock of a running
// one is refused. A process that may not write the file cannot ask for a
// write lock: it looks for another's lock instead, then takes its read lock
// (it writes nothing, and a copy that may write is refused while it runs).
// With `fresh` (a file this process has just made) there is no one to meet,
// and the read lock is taken at once.
int lockPlainFile(const std::string& path, bool fresh, int& error) {
  int file = fresh ? -1 : openPlainFile(path, O_RDWR, error);
  const bool writable = file >= 0;
  if (!writable && !fresh && error == ENOENT) return -1;
  if (!writable) file = openPlainFile(path, O_RDONLY, error);
  if (file < 0) return -1;
  if (writable) {
    error = lockWhole(file, F_WRLCK);
  } else {
    error = !fresh && lockedElsewhere(file) ? EWOULDBLOCK : 0;
  }
  // A write lock held becomes a read lock, at once.
  if (error == 0) error = lockWhole(file, F_RDLCK);
  if (error == 0) return file;
  ::close(file);
  return -1;
}

// The system's files and the process's own calls, in one object.
class PosixDisk final : public Disk, public Process {
 public:
  PosixDisk() { std::signal(SIGXFSZ, SIG_IGN); }

  int openForRead(const std::string& path, FileHandle& handle) override {
    int error = 0;
    handle = openPlainFile(path, O_RDONLY, error);
    return handle < 0 ? error : 0;
  }

  int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) override {
    const ssize_t n = retryOnInterrupt([&] { return ::read(fd(handle), buffer, capacity); });
    if (n < 0) {
      got = 0;
      return errno;
    }
    got = static_cast<std::size_t>(n);
    return 0;
  }

  int createTempFor(const std::string& target, const std::string& like, FileHandle& handle,
                    std::string& tempPath) override {
    const std::string pattern = target + kTempSuffix + "XXXXXX";
    std::vector<char> name;
    const int made = retryOnInterrupt([&] {
      name.assign(pattern.begin(), pattern.end());  // a failed try may have changed the X's
      name.push_back('\0');
      return ::mkostemp(name.data(), O_CLOEXEC);
    });
    const int error = adoptNewFile(made, name.data(), like, handle);
    if (error == 0) tempPath.assign(name.data());
    return error;
  }

  int createNew(const std::string& path, const std::string& like, FileHandle& handle) override {
    const int made =
        retryOnInterrupt([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
    const int error = adoptNewFile(made, path.c_str(), like, handle);
    // The new name lives in the directory: flushed now, it is there after a
    // crash once the file's own bytes are (see Disk::createNew).
    if (error == 0) syncDirectoryOf(path);
    return error;
  }

  int openForUpdate(const std::string& path, FileHandle& handle) override {
    int error = 0;
    const int file = openPlainFile(path, O_WRONLY, error);
    if (file < 0) return error;
    handle = file;
    return 0;
  }

  int openForAppend(const std::string& path, const std::string& like, FileHandle& handle,
                    std::uint64_t& size) override {
    // Twice: a file made by another process between the two opens is opened.
    for (int attempt = 0; attempt < 2; ++attempt) {
      int error = 0;
      const int file = openPlainFile(path, O_WRONLY | O_APPEND, error);
      if (file >= 0) {
        struct stat opened {};
        if (::fstat(file, &opened) != 0) {
          error = errno;
          closeFile(file);
          return error;
        }
        handle = file;
        size = static_cast<std::uint64_t>(opened.st_size);
        return 0;
      }
      if (error != ENOENT) return error;
      const int made = retryOnInterrupt(
          [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
      if (made < 0 && errno == EEXIST) continue;  // made meanwhile, or a link to nothing
      if (const int madeError = adoptNewFile(made, path.c_str(), like, handle)) return madeError;
      // As `createNew`: the new name is flushed before any byte is written.
      syncDirectoryOf(path);
      size = 0;
      return 0;
    }
    return EEXIST;
  }

  int resize(FileHandle handle, std::uint64_t size) override {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EFBIG;
    const auto length = static_cast<off_t>(size);
    struct stat now {};
    if (::fstat(fd(handle), &now) != 0) return errno;
    if (length > now.st_size) return growFile(fd(handle), now.st_size, length);
    return retryOnInterrupt([&] { return ::ftruncate(fd(handle), length); }) == 0 ? 0 : errno;
  }

  int write(FileHandle handle, const char* data, std::size_t size) override {
    return writeAll(fd(handle), data, size);
  }

  int sync(FileHandle handle) override {
    return retryOnInterrupt([&] { return ::fsync(fd(handle)); }) == 0 ? 0 : errno;
  }

  int close(FileHandle handle) override { return closeFile(fd(handle)); }

  int replace(const std::string& from, const std::string& to) override {
    if (retryOnInterrupt([&] { return ::rename(from.c_str(), to.c_str()); }) != 0) return errno;
    // The rename lives in the directory: flush that too so it survives a
    // crash. Its failure is not the rename's (see Disk::replace).
    syncDirectoryOf(to);
    // The data file's own lock held the file just replaced: it moves to the
    // new one, which now has the name.
    if (to == lockedPath_) keepFileLock(lockedPath_, true);
    return 0;
  }

  int remove(const std::string& path) override {
    return retryOnInterrupt([&] { return ::unlink(path.c_str()); }) == 0 ? 0 : errno;
  }

  int inspect(const std::string& path, FileFacts& facts) override {
    facts = FileFacts{};
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return errno == ENOENT ? 0 : errno;
    facts.exists = true;
    facts.kind = kindOf(file.st_mode);
    facts.device = static_cast<std::uint64_t>(file.st_dev);
    facts.inode = static_cast<std::uint64_t>(file.st_ino);
    facts.size = static_cast<std::uint64_t>(file.st_size);
    // Seconds and nanoseconds since 1970, as the file system keeps them
    // (whole seconds on some, two on FAT), made one count of nanoseconds.
    facts.modified = static_cast<std::int64_t>(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec;
    facts.links = static_cast<std::uint64_t>(file.st_nlink);
    // A file that nobody may write is read-only to the superuser too.
    if ((file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      facts.writeError = EACCES;
    } else if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      facts.writeError = errno;
    }
    facts.ownerGivable = mayGiveOwner(file.st_uid, file.st_gid);
    // The folder must let this user add a name and rename over this one; in
    // a sticky folder only the owner of the file or of the folder may.
    const std::string folder = folderToOpen(path, "/");
    struct stat dir {};
    const uid_t me = ::geteuid();
    facts.folderTakesNewFile =
        ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 &&
        ::stat(folder.c_str(), &dir) == 0 &&
        ((dir.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me || dir.st_uid == me);
    return 0;
  }

  int resolve(const std::string& path, std::string& resolved, bool& dangling) override {
    dangling = false;
    resolved = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(link.st_mode)) return 0;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real != nullptr) {
      resolved.assign(real);
      std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
      return 0;
    }
    const int error = errno;
    if (error != ENOENT) return error;
    std::vector<char> target(PATH_MAX + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), PATH_MAX);
    resolved.assign(target.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    dangling = true;
    return 0;
  }

  int listDirectory(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return errno;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return 0;
  }

  // The link the kernel keeps to the program's file (Linux), read into a
  // buffer that grows until the whole path fits.
  int programFile(std::string& path) override {
    std::string name(256, '\0');
    for (;;) {
      const ssize_t length = ::readlink("/proc/self/exe", name.data(), name.size());
      if (length < 0) return errno;
      if (static_cast<std::size_t>(length) < name.size()) {
        name.resize(static_cast<std::size_t>(length));
        path = std::move(name);
        return 0;
      }
      name.resize(name.size() * 2);
    }
  }

  int realPath(const std::string& path, std::string& full) override {
    // Given no buffer, realpath allocates one of the length needed.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return errno;
    full = resolved;
    std::free(resolved);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
    return 0;
  }

  int enterFolder(const std::string& path) override { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

  bool sameFileName(std::string_view a, std::string_view b) const override { return a == b; }

  int lockForLife(const std::string& path) override {
    // Read access is enough for a lock. A lock file this program makes is
    // readable by everyone, whatever the umask, so that every user who may
    // work on a shared data file can take it; it holds no data. A link is
    // not followed, and nothing is waited on: a FIFO or a device in its
    // place is no lock file.
    const int file = openLockFile(path);
    if (file < 0) return errno;
    if (retryOnInterrupt([&] { return ::flock(file, LOCK_EX | LOCK_NB); }) != 0) {
      const int error = errno == EAGAIN ? EWOULDBLOCK : errno;
      ::close(file);
      return error;
    }
    return 0;  // the descriptor stays open, and the lock held, until the process ends
  }

  int lockFileItself(const std::string& path) override {
    lockedPath_ = path;
    const int error = keepFileLock(path, false);
    // A file system without such locks is not asked again at each save.
    if (error != 0 && error != ENOENT) lockedPath_.clear();
    return error;
  }

  std::string_view lineEnd() const override { return "\n"; }
  std::string_view pathSeparators() const override { return "/"; }
  PathParts pathParts(std::string_view path) const override { return splitPath(path, pathSeparators()); }

 private:
  // Locks the file `path` (see `lockPlainFile`) in place of the file lock
  // held so far, which is let go: another file, or the one `path` named
  // before a replace. Returns 0 or the code of why it could not be locked.
  int keepFileLock(const std::string& path, bool fresh) {
    if (lockedFile_ >= 0) ::close(lockedFile_);  // first: it may be the same file
    int error = 0;
    lockedFile_ = lockPlainFile(path, fresh, error);
    return error;
  }

  // Opens the lock file `path`, made if need be, as `lockForLife` says.
  // Returns its descriptor, or -1 with errno set.
  static int openLockFile(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int file = -1;
    for (int attempt = 0; attempt < kLockTries && file < 0; ++attempt) {
      struct stat there {};
      if (::lstat(path.c_str(), &there) == 0) {
        if (!S_ISREG(there.st_mode)) {
          errno = kErrorLockNotRegular;
          return -1;
        }
        file = ::open(path.c_str(), kFlags);
        if (file < 0 && errno != ENOENT && errno != EINTR) break;  // ENOENT: removed meanwhile
      } else if (errno != ENOENT) {
        return -1;
      } else {
        file = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
        if (file >= 0) ::fchmod(file, 0644);
        // EEXIST: made by another copy in the meantime: take that one.
        if (file < 0 && errno != EEXIST && errno != EINTR) {
          errno = creationError(folderToOpen(path, "/"));
          return -1;
        }
      }
    }
    if (file < 0) {
      if (errno == ELOOP || errno == EEXIST) errno = kErrorLockNotRegular;  // became a link meanwhile
      return -1;
    }
    struct stat opened {};
    if (::fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(file);
      errno = kErrorLockNotRegular;
      return -1;
    }
    return file;
  }

  // The data file that `lockFileItself` locks, and the descriptor whose open
  // file description holds its lock (-1 while none does).
  std::string lockedPath_;
  int lockedFile_ = -1;
};

PosixDisk& theSystem() {
  static PosixDisk system;
  return system;
}

}  // namespace

Disk& systemDisk() { return theSystem(); }

Process& systemProcess() { return theSystem(); }
