// The system disk on Windows: the file API with wide-character paths. A save
// is made durable with FlushFileBuffers and MoveFileExW's write-through
// replace, the Windows form of writing a new file and renaming it over the
// old one.
#include <windows.h>

#include <cerrno>
#include <string>

#include "records/disk.h"

namespace {

// The errno-style code closest to the last Windows error.
int lastError() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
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

// `path` (UTF-8) as the wide string the file API takes; empty when it is
// not UTF-8.
std::wstring widePath(const std::string& path) {
  if (path.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                         static_cast<int>(path.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        wide.data(), size);
  return wide;
}

HANDLE toHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
FileHandle fromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// Six characters that make a temporary name unlikely to be in use already.
std::string uniqueSuffix(unsigned long long seed) {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix.push_back(kLetters[seed % 36]);
    seed /= 36;
  }
  return suffix;
}

class WindowsDisk final : public Disk {
 public:
  int openForRead(const std::string& path, FileHandle& handle) override {
    const HANDLE file =
        ::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastError();
    handle = fromHandle(file);
    return 0;
  }

  int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) override {
    got = 0;
    DWORD n = 0;
    const DWORD wanted = capacity > 0x40000000U ? 0x40000000U : static_cast<DWORD>(capacity);
    if (!::ReadFile(toHandle(handle), buffer, wanted, &n, nullptr)) return lastError();
    got = n;
    return 0;
  }

  int createTempFor(const std::string& target, FileHandle& handle, std::string& tempPath) override {
    // The same name as elsewhere, "<target>.tmp-XXXXXX", so that a left-over
    // one is never taken for the data file.
    unsigned long long seed = ::GetTickCount64() * 2654435761ULL ^ ::GetCurrentProcessId();
    for (int attempt = 0; attempt < 100;
         ++attempt, seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) {
      const std::string name = target + ".tmp-" + uniqueSuffix(seed >> 16);
      const HANDLE file = ::CreateFileW(widePath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        handle = fromHandle(file);
        tempPath = name;
        return 0;
      }
      const int error = lastError();
      if (error != EEXIST) return error;
    }
    return EEXIST;
  }

  int write(FileHandle handle, const char* data, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!::WriteFile(toHandle(handle), data, chunk, &written, nullptr)) return lastError();
      if (written == 0) return ENOSPC;
      data += written;
      size -= written;
    }
    return 0;
  }

  int sync(FileHandle handle) override { return ::FlushFileBuffers(toHandle(handle)) ? 0 : lastError(); }

  int close(FileHandle handle) override { return ::CloseHandle(toHandle(handle)) ? 0 : lastError(); }

  int replace(const std::string& from, const std::string& to) override {
    // Write-through: the call returns once the rename is on the disk.
    return ::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : lastError();
  }

  int remove(const std::string& path) override {
    return ::DeleteFileW(widePath(path).c_str()) ? 0 : lastError();
  }

  std::string_view lineEnd() const override { return "\r\n"; }
};

}  // namespace

Disk& systemDisk() {
  static WindowsDisk disk;
  return disk;
}
