// What the fuzz targets share besides the test toolkit: a scratch directory
// to work in, and a stop that libFuzzer reports as a crash.
#pragma once

#include <string>

#include "toolkit.h"

/// Makes a fresh directory (on /dev/shm when there is one, so that the
/// data file's fsyncs cost nothing) the current directory until the process
/// exits, when it is removed. Aborts when it cannot.
void enterScratchDirectory();

/// Prints `what` to standard error and aborts, which libFuzzer reports as a
/// crash with the input that caused it.
[[noreturn]] void violated(const std::string& what);
