// The few things the console needs from the operating system: raw bytes in
// and out, whether output is a terminal, and how to clear one. Each platform
// implements these in a file of its own.
#pragma once

#include <cstddef>

/// Returns true when standard output is a terminal (asked once, then kept).
bool outputIsTerminal();

/// Writes all `size` bytes to standard output. Returns false when it cannot.
bool writeOutput(const char* data, std::size_t size);

/// Writes all `size` bytes to standard error. Returns false when it cannot.
bool writeError(const char* data, std::size_t size);

/// Reads what standard input has ready, up to `capacity` bytes, waiting for
/// at least one. Returns how many; 0 when the input has ended or failed.
std::size_t readInput(char* buffer, std::size_t capacity);

/// Returns the bytes that blank the terminal and put the cursor at its top.
const char* clearSequence();
