// Small helpers over POSIX file descriptors, shared by the POSIX disk and the
// POSIX terminal.
#pragma once

#include <cstddef>

/// Writes all `size` bytes of `data` to `fd`, retrying after interruptions
/// and short writes. Returns 0 or the errno of the write that failed.
int writeAll(int fd, const char* data, std::size_t size);
