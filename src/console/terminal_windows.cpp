// The console's system side on Windows. Standard output and error are
// written as a text-mode stream writes them, each line end as CR LF; the
// console is cleared through the console API; texts are converted with
// WideCharToMultiByte.
#include <windows.h>

#include <string>

#include "console/encoding_names.h"
#include "console/terminal.h"

namespace {

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool writeAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x10000U ? 0x10000U : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Writes `data` with every "\n" as "\r\n", in runs between the line ends.
bool writeText(DWORD which, const char* data, std::size_t size) {
  const HANDLE handle = ::GetStdHandle(which);
  std::string text;
  text.reserve(size + size / 16 + 2);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') text.push_back('\r');
    text.push_back(data[i]);
  }
  return writeAll(handle, text.data(), text.size());
}

// A console reports Ctrl+Z typed at the start of a line as the byte 0x1A:
// the end of the input, as a text-mode stream takes it.
constexpr char kEndOfText = '\x1A';

class WindowsTerminal final : public Terminal {
 public:
  bool outputIsTerminal() override { return outputIsConsole_; }

  bool writeOutput(const char* data, std::size_t size) override {
    return writeText(STD_OUTPUT_HANDLE, data, size);
  }

  bool writeError(const char* data, std::size_t size) override {
    return writeText(STD_ERROR_HANDLE, data, size);
  }

  std::size_t readInput(char* buffer, std::size_t capacity) override {
    if (inputEnded_) return 0;
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const DWORD wanted = capacity > 0x8000U ? 0x8000U : static_cast<DWORD>(capacity);
    DWORD got = 0;
    // A closed pipe (ERROR_BROKEN_PIPE) and every other failure end the input.
    if (!::ReadFile(input, buffer, wanted, &got, nullptr)) return 0;
    if (isConsole(input)) {
      for (DWORD i = 0; i < got; ++i) {
        if (buffer[i] == kEndOfText) {
          // The bytes before it still count; the next read must not wait.
          inputEnded_ = true;
          return i;
        }
      }
    }
    return got;
  }

  void clearTerminal() override {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(output, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD top = {0, 0};
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(output, ' ', cells, top, &done);
    ::FillConsoleOutputAttribute(output, info.wAttributes, cells, top, &done);
    ::SetConsoleCursorPosition(output, top);
  }

  TextEncoding detectEncoding() override {
    // Output that is not a console is written as a console here would show it.
    return encodingOfCodePage(outputIsConsole_ ? ::GetConsoleOutputCP() : ::GetOEMCP());
  }

  std::optional<std::string> convertFromUtf8(std::string_view text, TextEncoding encoding) override {
    if (encoding == TextEncoding::kUtf8 || text.empty()) return std::string(text);
    const int length = static_cast<int>(text.size());
    const int wideSize =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wideSize <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), wideSize);

    // GB18030 holds every character, so nothing can be lost; Windows then
    // takes no flag but WC_ERR_INVALID_CHARS and no lossiness flag at all.
    const bool gb18030 = encoding == TextEncoding::kGb18030;
    const UINT codePage = gb18030 ? 54936 : 936;
    const DWORD flags = gb18030 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* const lossyFlag = gb18030 ? nullptr : &lossy;
    const int size =
        ::WideCharToMultiByte(codePage, flags, wide.data(), wideSize, nullptr, 0, nullptr, lossyFlag);
    if (size <= 0 || lossy) return std::nullopt;
    std::string converted(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), wideSize, converted.data(), size, nullptr, lossyFlag);
    return converted;
  }

 private:
  const bool outputIsConsole_ = isConsole(::GetStdHandle(STD_OUTPUT_HANDLE));
  bool inputEnded_ = false;  // a Ctrl+Z was read
};

}  // namespace

Terminal& systemTerminal() {
  static WindowsTerminal terminal;
  return terminal;
}
