// A Windows program of the Wine tests' own that plays the other programs
// that open a user's files: a virus scanner or indexer that opens each new
// file for a moment, and a spreadsheet or backup tool that keeps a file open.
// It works in its current folder and is ended by a file named "stop" that
// the test makes there.
//
//   file_holder watch <ms>   opens each new "studentInfo.txt.tmp-*" as soon
//                            as it can (reading, sharing reads only) and
//                            holds it <ms> milliseconds; at the end prints
//                            "held <n>", how many it held
//   file_holder hold <name> <share>
//                            opens <name> for writing, sharing "none",
//                            "read", "read+write" or "read+write+delete",
//                            and keeps it open until the stop file comes
//   file_holder view <name> <share>
//                            the same, but opens <name> for reading, as a
//                            viewer does
//   file_holder attributes <name> [<hex>]
//                            sets the attributes of <name> to <hex>, if
//                            given, and prints "attributes <hex>", the
//                            attributes it has
//   file_holder dacl <name> [narrow]
//                            with "narrow", gives <name> an access list of
//                            its own (no inherited entries) that lets this
//                            user alone in; prints "dacl <SDDL>", the access
//                            list it has, or "no dacl: error <n>" when it
//                            has none that can be read
//
// The first three modes print "ready" once they have begun; each mode ends with
// status 0, or 1 when it could not begin (or set what it was asked to).
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

bool stopped() { return ::GetFileAttributesW(L"stop") != INVALID_FILE_ATTRIBUTES; }

void say(const char* text) {
  std::fputs(text, stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

// Opens `name` for reading as soon as its writer lets go, sharing reads
// only, as a scanner does: while it is held, it can be neither renamed nor
// deleted. Returns the handle, or INVALID_HANDLE_VALUE once it is gone.
HANDLE openWhenFree(const std::wstring& name) {
  for (;;) {
    const HANDLE file =
        ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (::GetLastError() != ERROR_SHARING_VIOLATION || stopped()) return INVALID_HANDLE_VALUE;
  }
}

int watch(DWORD holdMs) {
  std::set<std::wstring> seen;
  int held = 0;
  say("ready");
  while (!stopped()) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW(L"studentInfo.txt.tmp-*", &entry);
    if (search == INVALID_HANDLE_VALUE) continue;
    std::set<std::wstring> found;
    do {
      found.insert(entry.cFileName);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    for (const std::wstring& name : found) {
      if (!seen.insert(name).second) continue;
      const HANDLE file = openWhenFree(name);
      if (file == INVALID_HANDLE_VALUE) continue;
      ::Sleep(holdMs);
      ::CloseHandle(file);
      ++held;
    }
  }
  std::printf("held %d\n", held);
  return 0;
}

// The sharing that `words` names ("none", or "read", "write" and "delete"
// joined by "+"); false when it names something else.
bool sharingOf(const std::wstring& words, DWORD& share) {
  share = 0;
  if (words == L"none") return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = words.find(L'+', start);
    const std::wstring word =
        words.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (word == L"read") {
      share |= FILE_SHARE_READ;
    } else if (word == L"write") {
      share |= FILE_SHARE_WRITE;
    } else if (word == L"delete") {
      share |= FILE_SHARE_DELETE;
    } else {
      return false;
    }
    if (end == std::wstring::npos) return true;
    start = end + 1;
  }
}

int hold(const wchar_t* name, DWORD access, DWORD share) {
  const HANDLE file = ::CreateFileW(name, access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: error %lu\n", ::GetLastError());
    return 1;
  }
  say("ready");
  while (!stopped()) ::Sleep(5);
  ::CloseHandle(file);
  return 0;
}

int attributes(const wchar_t* name, const wchar_t* wanted) {
  if (wanted != nullptr && !::SetFileAttributesW(name, std::wcstoul(wanted, nullptr, 16))) return 1;
  const DWORD now = ::GetFileAttributesW(name);
  if (now == INVALID_FILE_ATTRIBUTES) return 1;
  std::printf("attributes %lx\n", now);
  return 0;
}

// The SDDL form of this user's SID, or empty when it cannot be read.
std::wstring userSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  std::wstring sid;
  wchar_t* text = nullptr;
  if (size != 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
    sid = text;
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return sid;
}

// Gives `name` a protected access list of one entry, full access for this user.
bool narrow(const wchar_t* name) {
  const std::wstring sid = userSid();
  if (sid.empty()) return false;
  const std::wstring sddl = L"D:P(A;;FA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return false;
  }
  const bool set = ::SetFileSecurityW(name, DACL_SECURITY_INFORMATION, descriptor) != 0;
  ::LocalFree(descriptor);
  return set;
}

int dacl(const wchar_t* name, bool narrowFirst) {
  if (narrowFirst && !narrow(name)) {
    std::printf("cannot narrow: error %lu\n", ::GetLastError());
    return 1;
  }
  DWORD size = 0;
  ::GetFileSecurityW(name, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<unsigned char> descriptor(size == 0 ? 1 : size);
  wchar_t* text = nullptr;
  if (size == 0 || !::GetFileSecurityW(name, DACL_SECURITY_INFORMATION, descriptor.data(), size, &size) ||
      !::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr)) {
    std::printf("no dacl: error %lu\n", ::GetLastError());
    return 0;
  }
  std::printf("dacl %ls\n", text);
  ::LocalFree(text);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"watch" && argc == 3) return watch(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  DWORD share = 0;
  if ((mode == L"hold" || mode == L"view") && argc == 4 && sharingOf(argv[3], share))
    return hold(argv[2], mode == L"hold" ? GENERIC_WRITE : GENERIC_READ, share);
  if (mode == L"attributes" && (argc == 3 || argc == 4))
    return attributes(argv[2], argc == 4 ? argv[3] : nullptr);
  if (mode == L"dacl" && (argc == 3 || (argc == 4 && std::wstring(argv[3]) == L"narrow")))
    return dacl(argv[2], argc == 4);
  std::fputs(
      "usage: file_holder watch <ms> | hold|view <name> none|read[+write[+delete]] | attributes <name> "
      "[<hex>] | "
      "dacl <name> "
      "[narrow]\n",
      stderr);
  return 2;
}
