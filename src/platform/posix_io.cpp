/*
 * Write loops that go on until the system has taken every byte, a close, and a start-up step that
 * fills closed standard descriptors.
 */
#include "platform/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = retryOnInterrupt([&] { return ::write(fd, data, size); });
    if (n < 0) return errno;
    // If 4 of 10 bytes were taken, the next call writes 6 from data + 4.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int writeAllAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = retryOnInterrupt([&] { return ::pwrite(fd, data, size, offset); });
    if (n < 0) return errno;
    data += n;
    size -= static_cast<std::size_t>(n);
    // pwrite does not move the descriptor's position, so the next one is computed here.
    offset += n;
  }
  return 0;
}

int closeFile(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

void reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, since those below it are open.
    const int opened = retryOnInterrupt([] { return ::open("/dev/null", O_RDONLY); });
    // When open returned `fd` itself, closing it would undo the reservation.
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}
