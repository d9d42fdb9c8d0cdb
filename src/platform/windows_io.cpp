/*
 * Loops over WriteFile until every byte is taken or a call fails.
 */
#include "platform/windows_io.h"

bool writeAll(HANDLE handle, const char* data, std::size_t size, DWORD largestPiece) {
  while (size > 0) {
    const DWORD piece = size > largestPiece ? largestPiece : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(handle, data, piece, &written, nullptr)) return false;
    // Without this check, a write that takes nothing would repeat forever.
    if (written == 0) {
      ::SetLastError(ERROR_HANDLE_DISK_FULL);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}
