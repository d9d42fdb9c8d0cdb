/*
 * Drains a buffer into a descriptor by repeated write calls.
 */
#include "records/posix_io.h"

#include <unistd.h>

#include <cerrno>

int writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // EINTR means no byte was written, so `data` and `size` still hold.
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}
