// Small helpers over POSIX file descriptors, shared by the POSIX disk and the
// POSIX terminal.
#pragma once

#include <cstddef>

/// Writes all `size` bytes of `data` to `fd`, retrying after interruptions
/// and short writes. Returns 0 or the errno of the write that failed.
int writeAll(int fd, const char* data, std::size_t size);

/// Opens each of the standard descriptors 0, 1 and 2 that is closed on the
/// null device, so that no file the program opens later takes its number:
/// standard input for reading, where it reads as ended; standard output and
/// error for reading only, so that a write to them still fails as on a
/// closed descriptor. Call at start-up, before anything else opens a file.
void reserveStandardDescriptors();
