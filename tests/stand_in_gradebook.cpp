// A Windows program of the Wine tests' own that stands in for gradebook.exe
// beside the zip's batch files (导出成绩表.bat, 成绩统计.bat), and for the
// spreadsheet that opens a .csv file: the tests copy it into a class's folder
// as gradebook.exe and see from its log what a batch file ran, where, and
// what it opened.
//
// Each run appends one line to "stand-in.log" beside the program itself (not
// in its current folder): its current folder, then each argument, separated
// by '|', in UTF-8. Then:
//
//   --export <name>   writes <name> (a header row), unless told to fail
//   --report          prints "report" on standard output, unless told to fail
//   --opened <path>   nothing more: the open command the tests register for
//                     .csv files runs this
//
// The environment variable GRADEBOOK_STAND_IN_STATUS, when set, is the exit
// status, and any status but 0 makes --export and --report fail: they then
// write nothing but a line on standard error. Without it, the status is 0.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
  return bytes;
}

// The folder this program is in, with its final backslash.
std::wstring ownFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

bool appendLine(const std::wstring& file, const std::string& line) {
  const HANDLE handle = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::string bytes = line + "\n";
  DWORD written = 0;
  const bool ok = ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  ::CloseHandle(handle);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring folder(32768, L'\0');
  folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  std::string line = utf8(folder);
  for (int i = 1; i < argc; ++i) line += "|" + utf8(argv[i]);
  if (!appendLine(ownFolder() + L"stand-in.log", line)) return 3;

  const wchar_t* told = ::_wgetenv(L"GRADEBOOK_STAND_IN_STATUS");
  const int status = told == nullptr ? 0 : std::wcstol(told, nullptr, 10);
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (status != 0 && (mode == L"--export" || mode == L"--report")) {
    std::fputs("stand-in: told to fail\n", stderr);
    return status;
  }
  if (mode == L"--export" && argc > 2) {
    const HANDLE file =
        ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
    const std::string header = "\xEF\xBB\xBF学号,姓名,性别,语文,数学,英语,总分\r\n";
    DWORD written = 0;
    ::WriteFile(file, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
    ::CloseHandle(file);
  } else if (mode == L"--report") {
    std::fputs("report\n", stdout);
  }
  return status;
}
