// What the fuzz targets share: a scratch directory to work in, the record
// lists they compare, and a stop that libFuzzer reports as a crash.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "record_lines.h"
#include "records/node.h"

/// Makes a fresh directory (on /dev/shm when there is one, so that the
/// data file's fsyncs cost nothing) and makes it the current directory; it
/// is removed when the process exits. Aborts when it cannot. Returns nothing.
void enterScratchDirectory();

/// Writes `size` bytes of `data` to the file `path`, replacing it. Aborts
/// when it cannot. Returns nothing.
void writeWholeFile(const char* path, const char* data, std::size_t size);

/// Returns the bytes of the file `path`, or "<missing>" when there is none.
std::string readWholeFile(const char* path);


/// Prints `what` to standard error and aborts, which libFuzzer reports as a
/// crash with the input that caused it. Does not return.
[[noreturn]] void violated(const std::string& what);
