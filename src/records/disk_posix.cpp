// The system disk on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "records/disk.h"
#include "records/posix_io.h"

namespace {

// The directory part of `path`, "." when it has none.
std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions a newly created file gets: 0666 less the umask.
mode_t usualNewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666) & ~mask;
}

// The descriptor a handle of this disk holds.
int fd(FileHandle handle) { return static_cast<int>(handle); }

class PosixDisk final : public Disk {
 public:
  int openForRead(const std::string& path, FileHandle& handle) override {
    do {
      handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    return handle < 0 ? errno : 0;
  }

  int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) override {
    ssize_t n;
    do {
      n = ::read(fd(handle), buffer, capacity);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      got = 0;
      return errno;
    }
    got = static_cast<std::size_t>(n);
    return 0;
  }

  int createTempFor(const std::string& target, FileHandle& handle, std::string& tempPath) override {
    std::string pattern = target + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int file = ::mkstemp(name.data());
    if (file < 0) return errno;
    handle = file;
    tempPath.assign(name.data());
    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                            ? static_cast<mode_t>(existing.st_mode & 07777)
                            : usualNewFileMode();
    if (::fchmod(file, mode) != 0) {
      const int error = errno;
      ::close(file);
      ::unlink(tempPath.c_str());
      return error;
    }
    return 0;
  }

  int write(FileHandle handle, const char* data, std::size_t size) override {
    return writeAll(fd(handle), data, size);
  }

  int sync(FileHandle handle) override { return ::fsync(fd(handle)) == 0 ? 0 : errno; }

  int close(FileHandle handle) override { return ::close(fd(handle)) == 0 ? 0 : errno; }

  int replace(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    // The rename lives in the directory: flush that too so it survives a
    // crash. Its failure is not the rename's (see Disk::replace).
    const int dir = ::open(directoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    ::fsync(dir);
    ::close(dir);
    return 0;
  }

  int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

  std::string_view lineEnd() const override { return "\n"; }
};

}  // namespace

Disk& systemDisk() {
  static PosixDisk disk;
  return disk;
}
