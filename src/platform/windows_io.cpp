/*
 * Writes through a handle in bounded pieces, translates the thread's last Windows error into an
 * errno code, and tells consoles from other handles.
 */
#include "platform/windows_io.h"

#include <cerrno>

bool writeAll(HANDLE handle, const char* data, std::size_t size, DWORD largestPiece) {
  while (size > 0) {
    // With pieces of 32768, 100000 bytes go as three full pieces and one of 1696.
    const DWORD piece = size > largestPiece ? largestPiece : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(handle, data, piece, &written, nullptr)) return false;
    // A success that wrote nothing would repeat forever; the error set here makes `lastError` give
    // ENOSPC.
    if (written == 0) {
      ::SetLastError(ERROR_HANDLE_DISK_FULL);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

int lastError() {
  // Call before another system call can overwrite the error.
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    // Another program has the file open and shares it not for this.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ETXTBSY;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode fails for pipes and files, which is the test.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}
