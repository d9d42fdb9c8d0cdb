// Small helpers over POSIX file descriptors, shared by the POSIX disk and the
// POSIX terminal.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

/// Makes the system call `call()` (a lambda that returns -1 with errno set
/// on failure, as the C library's wrappers do) again for as long as it fails
/// with EINTR, and returns what the last one returned. A signal handler
/// installed with SA_RESTART has most calls restarted by the kernel, but not
/// every call on every file system (NFS, FUSE), and not where the handler
/// was installed without it. Never for `close`: on Linux a close that
/// returns EINTR has closed the descriptor, whose number another thread or
/// call may already hold again.
template <typename Call>
auto retryOnInterrupt(Call&& call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

/// Writes all `size` bytes of `data` to `fd`, retrying after interruptions
/// and short writes. Returns 0 or the errno of the write that failed.
int writeAll(int fd, const char* data, std::size_t size);

/// Writes all `size` bytes of `data` to `fd` at `offset`, without moving its
/// file offset, retrying after interruptions and short writes. Returns 0 or
/// the errno of the write that failed.
int writeAllAt(int fd, const char* data, std::size_t size, off_t offset);

/// Closes `fd`. Returns 0 or the errno of the close. EINTR counts as closed
/// (see `retryOnInterrupt`): the descriptor is gone, and a file whose data
/// matter was flushed before.
int closeFile(int fd);

/// Opens each of the standard descriptors 0, 1 and 2 that is closed on the
/// null device, so that no file the program opens later takes its number:
/// standard input for reading, where it reads as ended; standard output and
/// error for reading only, so that a write to them still fails as on a
/// closed descriptor. Call at start-up, before anything else opens a file.
void reserveStandardDescriptors();
