// Writing the program's output on Windows: to a console as the characters
// they are, to a pipe or a file as the bytes a text-mode stream writes.
// Built for Windows only.
#pragma once

#include <windows.h>

#include <cstddef>

/// Writes the `size` bytes of `data` to `handle`, a pipe or a file, as they
/// are but each "\n" as "\r\n", as a text-mode stream does. Returns false
/// when a write failed.
bool writeText(HANDLE handle, const char* data, std::size_t size);

/// Writes the `size` bytes of the UTF-8 `data` to the console `handle` as
/// the characters they are, each line end as CR LF, whatever the console's
/// own code pages; in pieces of whole characters. Bytes that the system
/// cannot convert are written as they are. Returns false when a write
/// failed.
bool writeConsole(HANDLE handle, const char* data, std::size_t size);
