// The system disk on Windows: the file API with wide-character paths. A save
// is made durable with FlushFileBuffers, then MoveFileExW's write-through
// rename over the old file, the new one given the old one's attributes
// first (see `replace`). Every new file is made with the access control list
// of the file it stands for (the data file, for a save's new file, its
// backups and its kept copies), so that it is never open to more people, not
// even for a moment (file_security.h). Other programs (a virus scanner, the
// search indexer, a sync client) open new files for a moment, so a
// replacement they hold up is tried again for about a second; the data file
// itself is read sharing everything, so that a program that has it open
// does not keep it from being read.
#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_security.h"
#include "platform/system.h"
#include "platform/wide_text.h"
#include "platform/windows_io.h"
#include "records/data_file_names.h"
#include "records/disk.h"
#include "records/path_parts.h"
#include "records/process.h"

namespace {

// `path` (UTF-8) as the wide string the file API takes; empty when it is
// not UTF-8.
std::wstring widePath(const std::string& path) {
  return wideOf(path, CP_UTF8, Unreadable::kRefused).value_or(std::wstring());
}

// `path` made absolute: ReplaceFileW under Wine takes no relative path.
std::wstring fullPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

// True when `path` names a folder.
bool isFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The code of a failed open or replacement of `path`: Windows says only
// "access denied" for a folder where a file was wanted.
int pathError(const std::wstring& path) {
  const DWORD code = ::GetLastError();
  if (code == ERROR_ACCESS_DENIED && isFolder(path)) return EISDIR;
  ::SetLastError(code);
  return lastError();
}

// True for the errors of a file that another program holds open for a
// moment: ReplaceFileW's "cannot remove the replaced file", a sharing or
// lock violation, and the "access denied" of a file that is being deleted
// or that another program has open (a rename over it is refused so).
bool heldForAMoment(DWORD code) {
  return code == ERROR_UNABLE_TO_REMOVE_REPLACED || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
         code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || code == ERROR_SHARING_VIOLATION ||
         code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_DELETE_PENDING;
}

// How often, and how far apart, a replacement held up by another program is
// tried: about a second in all.
constexpr int kReplaceTries = 20;
constexpr DWORD kReplacePauseMs = 50;

// The attributes of the data file that a save keeps.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;

// Gives the file `path` the attributes of `kept` (of kKeptAttributes) that
// it lacks after a replacement, and takes away those it has without them.
void keepAttributes(const std::wstring& path, DWORD kept) {
  const DWORD now = ::GetFileAttributesW(path.c_str());
  if (now == INVALID_FILE_ATTRIBUTES || (now & kKeptAttributes) == kept) return;
  DWORD wanted = (now & ~kKeptAttributes) | kept;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, and means none.
  wanted &= ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
  ::SetFileAttributesW(path.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted);
}

// Opens the existing file `path` as a save needs it, for writing and
// deletion, and sharing nothing, and closes it again. Returns ERROR_SUCCESS
// or why the system refused: ERROR_SHARING_VIOLATION when another program
// has it open at all, whatever it shares, which is what keeps a rename
// from replacing it (Wine's, and Windows' without a POSIX rename, refuse a
// file that is open even for reading with everything shared), and which an
// open for deletion alone lets through from a holder that shares deletion;
// ERROR_ACCESS_DENIED for a permission (or the read-only attribute) that
// the user lacks.
DWORD refusalOfASave(const std::wstring& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
  ::CloseHandle(file);
  return ERROR_SUCCESS;
}

// True when another program has the existing file `path` open, which keeps
// a save from replacing it (see `refusalOfASave`).
bool heldElsewhere(const std::wstring& path) { return refusalOfASave(path) == ERROR_SHARING_VIOLATION; }

// FileRenameInfoEx and its flags (Windows 10 1607 and later), which this
// SDK declares only for later targets.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// FILE_RENAME_INFO with its Flags, as FileRenameInfoEx takes it.
struct RenameInfoEx {
  DWORD flags;
  HANDLE rootDirectory;
  DWORD fileNameLength;
  WCHAR fileName[1];
};

// Renames `from` over `to` as POSIX renames: the name is given to the new
// file in one step while another program that shares deletion keeps its
// handle to the old one (Windows 10 1607 and later, NTFS). MoveFileExW
// refuses a file that is open at all ("access denied"). Returns true, or
// false with GetLastError() set: ERROR_INVALID_PARAMETER or
// ERROR_NOT_SUPPORTED where the system or the file system has no such
// rename (Wine 8 among them).
bool renameOverAnOpenFile(const std::wstring& from, const std::wstring& to) {
  const HANDLE file = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::size_t nameBytes = to.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(RenameInfoEx) + nameBytes, 0);  // the name NUL-ended
  RenameInfoEx info{};
  info.flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info.rootDirectory = nullptr;
  info.fileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(buffer.data(), &info, offsetof(RenameInfoEx, fileName));
  std::memcpy(buffer.data() + offsetof(RenameInfoEx, fileName), to.c_str(), nameBytes);
  const bool renamed = ::SetFileInformationByHandle(file, kFileRenameInfoEx, buffer.data(),
                                                    static_cast<DWORD>(buffer.size())) != 0;
  const DWORD code = ::GetLastError();
  ::CloseHandle(file);
  ::SetLastError(code);
  return renamed;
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

// The system's files and the process's own calls, in one object.
class WindowsDisk final : public Disk, public Process {
 public:
  int openForRead(const std::string& path, FileHandle& handle) override {
    const std::wstring wide = widePath(path);
    // Sharing everything: a spreadsheet that has the file open for writing
    // shares reads, and a read that shared only reads would be refused.
    const HANDLE file =
        ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return pathError(wide);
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

  // The new file is made with the access control list of `like`, or, where
  // it cannot be given it, with its folder's security: it is then given the
  // list of the file it replaces (see `replace`).
  int createTempFor(const std::string& target, const std::string& like, FileHandle& handle,
                    std::string& tempPath) override {
    std::vector<unsigned char> security = listOf(widePath(like));
    // The name every disk gives it, the target's with kTempSuffix and six
    // letters or digits, so that a left-over one is never taken for the
    // data file and the next start knows it.
    unsigned long long seed = ::GetTickCount64() * 2654435761ULL ^ ::GetCurrentProcessId();
    for (int attempt = 0; attempt < 100;
         ++attempt, seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) {
      const std::string name = target + kTempSuffix + uniqueSuffix(seed >> 16);
      HANDLE file = INVALID_HANDLE_VALUE;
      bool given = false;
      const int error = createLike(widePath(name), security, ListLeftOff::kAllowed, file, given);
      if (error == 0) {
        if (given) listGiven_.insert(fullPath(widePath(name)));
        handle = fromHandle(file);
        tempPath = name;
        return 0;
      }
      if (error != EEXIST) return error;
    }
    return EEXIST;
  }

  // A copy that cannot be given the access control list of `like` is not
  // made: under its own name, nothing would ever narrow it afterwards.
  int createNew(const std::string& path, const std::string& like, FileHandle& handle) override {
    std::vector<unsigned char> security = listOf(widePath(like));
    HANDLE file = INVALID_HANDLE_VALUE;
    bool given = false;
    if (const int error = createLike(widePath(path), security, ListLeftOff::kRefused, file, given))
      return error;
    handle = fromHandle(file);
    return 0;
  }

  int openForUpdate(const std::string& path, FileHandle& handle) override {
    const std::wstring wide = widePath(path);
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return pathError(wide);
    handle = fromHandle(file);
    return 0;
  }

  // Written at its end, through a handle that shares reading and writing,
  // so that another program that has it open for either (an editor, a
  // viewer, a scanner) does not stand in the way; one that holds it without
  // sharing writes keeps the record from being deleted (ETXTBSY). A new
  // file is made as `createNew` makes it, with the access control list of
  // `like` or not at all.
  int openForAppend(const std::string& path, const std::string& like, FileHandle& handle,
                    std::uint64_t& size) override {
    const std::wstring wide = widePath(path);
    // Twice: a file made by another program between the two opens is opened.
    for (int attempt = 0; attempt < 2; ++attempt) {
      HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER end{};
        const LARGE_INTEGER zero{};
        if (::GetFileType(file) != FILE_TYPE_DISK) {
          ::CloseHandle(file);
          return kErrorNotRegularFile;
        }
        if (!::SetFilePointerEx(file, zero, &end, FILE_END)) {
          const int error = lastError();
          ::CloseHandle(file);
          return error;
        }
        handle = fromHandle(file);
        size = static_cast<std::uint64_t>(end.QuadPart);
        return 0;
      }
      if (::GetLastError() != ERROR_FILE_NOT_FOUND) return pathError(wide);
      std::vector<unsigned char> security = listOf(widePath(like));
      bool given = false;
      const int error = createLike(wide, security, ListLeftOff::kRefused, file, given);
      if (error == EEXIST) continue;
      if (error != 0) return error;
      handle = fromHandle(file);
      size = 0;
      return 0;
    }
    return EEXIST;
  }

  int resize(FileHandle handle, std::uint64_t size) override {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    LARGE_INTEGER was{};
    const LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(toHandle(handle), zero, &was, FILE_CURRENT)) return lastError();
    // Setting the end of a longer file reserves its space: the file system
    // allocates the clusters there and then (ERROR_DISK_FULL, ENOSPC, when
    // it cannot), and what lies past the old end reads as NULs (NTFS and
    // exFAT keep a valid data length and give zeros beyond it; FAT writes
    // them). No file system Windows writes refuses it as unsupported, so
    // there is nothing to fall back on, as POSIX has for fallocate.
    if (!::SetFilePointerEx(toHandle(handle), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(toHandle(handle))) {
      const int error = lastError();
      ::SetFilePointerEx(toHandle(handle), was, nullptr, FILE_BEGIN);
      return error;
    }
    return ::SetFilePointerEx(toHandle(handle), was, nullptr, FILE_BEGIN) ? 0 : lastError();
  }

  // A write that writes nothing is taken for a full disk (ENOSPC).
  int write(FileHandle handle, const char* data, std::size_t size) override {
    return writeAll(toHandle(handle), data, size, 0x40000000U) ? 0 : lastError();
  }

  int sync(FileHandle handle) override { return ::FlushFileBuffers(toHandle(handle)) ? 0 : lastError(); }

  int close(FileHandle handle) override { return ::CloseHandle(toHandle(handle)) ? 0 : lastError(); }

  // A write-through rename over the old file, which is one step: the data
  // file's name always names a whole file. The new file keeps the access
  // control list that `createTempFor` gave it at its creation (a backup's
  // is the data file's, which the old backup's may be wider than); one made
  // without it is first given the old file's list. Each is given the old
  // file's hidden and system attributes. Where that list cannot be copied,
  // ReplaceFileW, which keeps it itself, replaces the file; when it has
  // taken the old file away and cannot move the new one in
  // (ERROR_UNABLE_TO_MOVE_REPLACEMENT), the rename does. (ReplaceFileW is
  // not the first choice: Wine's moves the old file aside before it moves
  // the new one in, so the name names nothing for a moment.) An old file
  // that another program holds open sharing its deletion, which MoveFileExW
  // cannot replace, is replaced by a POSIX rename where the system has one.
  // Held up by another program, each is tried again for about a second;
  // then a file still held, whatever its sharing, is ETXTBSY, and a
  // permission missing EACCES. The read-only attribute is given back
  // afterwards.
  int replace(const std::string& from, const std::string& to) override {
    const std::wstring target = fullPath(widePath(to));
    const std::wstring source = fullPath(widePath(from));
    if (isFolder(target)) return EISDIR;
    const DWORD before = ::GetFileAttributesW(target.c_str());
    const DWORD kept = before == INVALID_FILE_ATTRIBUTES ? 0 : before & kKeptAttributes;
    const bool listGiven = listGiven_.erase(source) > 0;
    const bool securityKept = before == INVALID_FILE_ATTRIBUTES || listGiven || copySecurity(target, source);
    if ((kept & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0) {
      keepAttributes(source, kept & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kReplaceTries; ++attempt) {
      if (attempt > 0) ::Sleep(kReplacePauseMs);
      const bool there = ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
      bool done = false;
      if (there && !securityKept) {
        // An old file that another program has open, with any sharing, is
        // waited for before ReplaceFileW is called: Wine's leaves a file of
        // its own behind each time it finds one, and with a holder that
        // shares deletion it moves the old file aside to a name of its own,
        // which goes when the holder lets go; Windows' says that it may
        // have taken the old file away when it fails (1176), and a file
        // held with deletion shared is only marked for deletion, its name
        // in the way of the new one until the holder lets go.
        code = refusalOfASave(target);
        if (code != ERROR_SUCCESS) {
          if (heldForAMoment(code)) continue;
          if (code == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile: renamed next time
          break;
        }
        done = ::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                              nullptr, nullptr) != 0;
      } else {
        done = ::MoveFileExW(source.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        // A program that has the old file open, sharing its deletion, keeps
        // MoveFileExW from it; a POSIX rename gets past it where the system
        // has one, the program keeping the old file.
        if (!done && there && ::GetLastError() == ERROR_ACCESS_DENIED) {
          done = renameOverAnOpenFile(source, target);
          if (!done) ::SetLastError(ERROR_ACCESS_DENIED);
        }
      }
      if (done) {
        keepAttributes(target, kept);
        return 0;
      }
      code = ::GetLastError();
      if (there && code == ERROR_FILE_NOT_FOUND) continue;  // the old file went away meanwhile
      if (!heldForAMoment(code)) break;
    }
    // ReplaceFileW's own codes, after the tries, mean a file held by
    // another program; so does the "access denied" of a rename over a file
    // that another program holds without sharing its deletion.
    if (code == ERROR_UNABLE_TO_REMOVE_REPLACED || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
        code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ||
        (code == ERROR_ACCESS_DENIED && heldElsewhere(target)) ||
        (code == ERROR_ACCESS_DENIED && heldElsewhere(source))) {
      return ETXTBSY;
    }
    ::SetLastError(code);
    return pathError(target);
  }

  int remove(const std::string& path) override {
    listGiven_.erase(fullPath(widePath(path)));
    return ::DeleteFileW(widePath(path).c_str()) ? 0 : lastError();
  }

  int inspect(const std::string& path, FileFacts& facts) override {
    facts = FileFacts{};
    const std::wstring wide = widePath(path);
    const HANDLE file = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);  // a folder too
    if (file == INVALID_HANDLE_VALUE) {
      const int error = lastError();
      return error == ENOENT ? 0 : error;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    const int error = known ? 0 : lastError();
    ::CloseHandle(file);
    if (!known) return error;
    facts.exists = true;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) facts.kind = FileKind::kFolder;
    facts.device = info.dwVolumeSerialNumber;
    facts.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // 100-nanosecond steps since 1601, made nanoseconds since 1970, so that a
    // save can tell how long after its last change the file was seen (in
    // unsigned arithmetic, which wraps, for times outside what 64 bits hold).
    constexpr std::uint64_t kSteps1601To1970 = std::uint64_t{11644473600} * 10000000;
    const std::uint64_t steps = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                info.ftLastWriteTime.dwLowDateTime;
    facts.modified = static_cast<std::int64_t>((steps - kSteps1601To1970) * 100);
    facts.links = info.nNumberOfLinks;
    if (!facts.regular()) {
      // A folder in its place is for the load and the save to say.
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      facts.writeError = EACCES;
    } else {
      // Whether the file's security lets this user write it: ask for it.
      const HANDLE probe =
          ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (probe == INVALID_HANDLE_VALUE) {
        const int probeError = lastError();
        // Another program holding it open without sharing is a matter for the save itself.
        if (::GetLastError() != ERROR_SHARING_VIOLATION) facts.writeError = probeError;
      } else {
        ::CloseHandle(probe);
      }
    }
    // ReplaceFileW gives the new file the old one's owner and security;
    // whether the folder takes a new file shows when the save makes one.
    facts.ownerGivable = true;
    facts.folderTakesNewFile = true;
    return 0;
  }

  // Links are left to the system: the data file's name is used as it is.
  int resolve(const std::string& path, std::string& resolved, bool& dangling) override {
    resolved = path;
    dangling = false;
    return 0;
  }

  int listDirectory(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW(widePath(path + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return lastError();
    do {
      names.push_back(utf8OfWide(entry.cFileName));
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return 0;
  }

  // GetModuleFileNameW into a buffer that grows until the whole path fits:
  // a path can be longer than MAX_PATH where long paths are enabled.
  int programFile(std::string& path) override {
    std::wstring name(256, L'\0');
    for (;;) {
      const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
      if (length == 0) return lastError();
      if (length < name.size()) {
        name.resize(length);
        path = utf8OfWide(name.c_str());
        return path.empty() ? EILSEQ : 0;
      }
      if (name.size() > 0x10000) return ENAMETOOLONG;  // beyond any path Windows has
      name.resize(name.size() * 2);
    }
  }

  int realPath(const std::string& path, std::string& full) override {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return ENOENT;
    const std::wstring absolute = fullPath(wide);
    if (::GetFileAttributesW(absolute.c_str()) == INVALID_FILE_ATTRIBUTES) return lastError();
    full = utf8OfWide(absolute.c_str());
    return full.empty() ? EILSEQ : 0;
  }

  int enterFolder(const std::string& path) override {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return ENOENT;
    return ::SetCurrentDirectoryW(wide.c_str()) ? 0 : lastError();
  }

  // As the file system compares names: by their characters, without case.
  bool sameFileName(std::string_view a, std::string_view b) const override {
    const std::wstring wideA = widePath(std::string(a));
    const std::wstring wideB = widePath(std::string(b));
    if (wideA.empty() || wideB.empty()) return a == b;
    return ::CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                  static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
  }

  // A byte-range lock on a file opened sharing everything: only another
  // gradebook asks for that lock, so another program that merely opens the
  // file (to back it up, say) neither blocks it nor is taken for one. The
  // handle is never closed here; the system gives the lock up however the
  // process ends. A file that another program opened sharing nothing is
  // waited for as long as a replacement is.
  int lockForLife(const std::string& path) override {
    const std::wstring wide = widePath(path);
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kReplaceTries; ++attempt) {
      file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION) break;
      ::Sleep(kReplacePauseMs);
    }
    if (file == INVALID_HANDLE_VALUE) return pathError(wide);
    OVERLAPPED at{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
    const DWORD code = ::GetLastError();
    ::CloseHandle(file);
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return EWOULDBLOCK;
    ::SetLastError(code);
    return lastError();
  }

  // None on Windows: the lock file alone guards the data file. A lock on
  // the file itself would be mandatory there, failing other programs'
  // reads of it, and the handle that held it would stand in the way of the
  // save's own replacement of the file.
  int lockFileItself(const std::string& /*path*/) override { return EOPNOTSUPP; }

  std::string_view lineEnd() const override { return "\r\n"; }
  std::string_view pathSeparators() const override { return "\\/"; }
  PathParts pathParts(std::string_view path) const override { return splitDrivePath(path, pathSeparators()); }

 private:
  // The new files, by full path, that `createTempFor` made with the access
  // control list of their `like` and that are not yet renamed or deleted.
  std::set<std::wstring> listGiven_;
};

WindowsDisk& theSystem() {
  static WindowsDisk system;
  return system;
}

}  // namespace

Disk& systemDisk() { return theSystem(); }

Process& systemProcess() { return theSystem(); }
