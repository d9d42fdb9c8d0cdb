/*
 * Loops over raw system calls, reporting write failures as errno values and filling gaps among
 * descriptors 0 to 2 in ascending order.
 */
#include "platform/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // After 4 of 10 bytes, the next write starts at data + 4 with 6 left.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

void reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, since those below it are open.
    int opened = -1;
    do {
      opened = ::open("/dev/null", O_RDONLY);
    } while (opened < 0 && errno == EINTR);
    // When `opened` equals `fd` it must stay open, since closing it would free the number again.
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}
