// Small helpers over Windows handles, shared by the Windows disk, its file
// security and the Windows terminal. Built for Windows only.
#pragma once

#include <windows.h>

#include <cstddef>

/// Writes all `size` bytes of `data` to `handle` with WriteFile, in pieces
/// of at most `largestPiece` bytes each, again after a short write. Returns
/// true, or false when a write failed or wrote nothing: GetLastError() then
/// says why, ERROR_HANDLE_DISK_FULL for a write that wrote nothing.
bool writeAll(HANDLE handle, const char* data, std::size_t size, DWORD largestPiece);

/// The errno-style code closest to the last Windows error (GetLastError()):
/// ENOENT, EACCES, ETXTBSY for a file another program has open and shares
/// not for this, EROFS, ENOSPC, EFBIG, EEXIST, ENOMEM; EIO for the rest.
int lastError();

/// True when `handle` is a console (and not a pipe, a file or nothing).
bool isConsole(HANDLE handle);
