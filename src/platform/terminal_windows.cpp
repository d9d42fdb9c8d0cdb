// The console's system side on Windows. A console is written and read in
// UTF-16 (WriteConsoleW, ReadConsoleW), converted from and into UTF-8, so
// that Chinese shows and is typed whatever its code pages; pipes and files
// get bytes as a text-mode stream writes them, each line end as CR LF. The
// console is cleared through the console API; texts are converted by the
// codec; console control events end the run through a handler that waits
// for the main thread to end the process.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/control_event.h"
#include "console/encoding_names.h"
#include "console/terminal.h"
#include "platform/system.h"
#include "platform/wide_text.h"
#include "platform/windows_io.h"
#include "records/text_codec.h"

namespace {

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// The most that one write of standard output or error takes: little enough
// for any console (older ones refuse a write of much more than 64 KiB).
constexpr DWORD kLargestStreamWrite = 0x10000U;

// Writes `data` with every "\n" as "\r\n", in runs between the line ends.
bool writeText(HANDLE handle, const char* data, std::size_t size) {
  std::string text;
  text.reserve(size + size / 16 + 2);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') text.push_back('\r');
    text.push_back(data[i]);
  }
  return writeAll(handle, text.data(), text.size(), kLargestStreamWrite);
}

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// How many of the first `size` bytes of the UTF-8 `data`, which holds more
// than `size`, end before the start of a character, as many as can be found
// near `size`. All `size` when no such place is near.
std::size_t wholeCharacters(const char* data, std::size_t size) {
  for (std::size_t end = size; end > 0 && size - end < 64; --end) {
    if ((static_cast<unsigned char>(data[end]) & 0xC0U) != 0x80U) return end;
  }
  return size;
}

// Converts the `size` bytes of the UTF-8 `data` into UTF-16, each "\n" as
// "\r\n"; a byte that starts no character becomes U+FFFD. Nothing when the
// system cannot convert them.
std::optional<std::wstring> widened(const char* data, std::size_t size) {
  std::wstring wide;
  if (size == 0) return wide;
  const int length = static_cast<int>(size);
  const int wideSize = ::MultiByteToWideChar(CP_UTF8, 0, data, length, nullptr, 0);
  if (wideSize <= 0) return std::nullopt;
  std::wstring converted(static_cast<std::size_t>(wideSize), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, data, length, converted.data(), wideSize);
  wide.reserve(converted.size() + converted.size() / 16 + 2);
  for (const wchar_t unit : converted) {
    if (unit == L'\n') wide.push_back(L'\r');
    wide.push_back(unit);
  }
  return wide;
}

// Writes all of `text` to the console `handle` with WriteConsoleW, in
// pieces that never end between the two halves of a surrogate pair.
bool writeWide(HANDLE handle, const std::wstring& text) {
  constexpr std::size_t kPiece = 8192;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t piece = text.size() - at < kPiece ? text.size() - at : kPiece;
    if (piece > 1 && at + piece < text.size() && isHighSurrogate(text[at + piece - 1])) --piece;
    DWORD written = 0;
    if (!::WriteConsoleW(handle, text.data() + at, static_cast<DWORD>(piece), &written, nullptr) ||
        written == 0) {
      return false;
    }
    at += written;
  }
  return true;
}

// Writes the `size` bytes of the UTF-8 `data` to the console `handle` as
// the characters they are, each line end as CR LF, whatever the console's
// own code pages; in pieces of whole characters. Bytes that the system
// cannot convert are written as they are.
bool writeConsole(HANDLE handle, const char* data, std::size_t size) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  while (size > 0) {
    const std::size_t piece = size > kPiece ? wholeCharacters(data, kPiece) : size;
    const std::optional<std::wstring> wide = widened(data, piece);
    if (!(wide ? writeWide(handle, *wide) : writeText(handle, data, piece))) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

// The NUL-terminated `text`, in the ANSI code page, in UTF-8.
std::string utf8OfAnsi(const char* text) {
  const int size = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (size <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
  return utf8OfWide(wide.c_str());
}

static_assert(CTRL_C_EVENT == 0 && CTRL_BREAK_EVENT == 1 && CTRL_CLOSE_EVENT == 2 && CTRL_LOGOFF_EVENT == 5 &&
              CTRL_SHUTDOWN_EVENT == 6);

// What the control handler and the main thread share.
std::atomic<unsigned> events{0};        // how many events have ended the run
std::atomic<bool> consoleGoes{false};   // the console is closing
std::atomic<bool> readingInput{false};  // the main thread is in a read of input
std::atomic<unsigned> readingSince{0};  // which events that read does not end
HANDLE mainThread = nullptr;            // set before the handler is installed
HANDLE interruptSignal = nullptr;       // a manual-reset event, set at the first event

// Runs on a thread of its own for each event. Counts it, then keeps
// cancelling the main thread's reads of input that began before it, until
// the main thread has ended the process; it never cancels anything else,
// so a save in progress runs to its end.
BOOL WINAPI onControl(DWORD code) {
  const ControlResponse response = respondTo(controlEventOf(code));
  if (!response.endsRun) return FALSE;
  if (response.consoleGoes) consoleGoes = true;
  const unsigned mine = ++events;
  if (interruptSignal != nullptr) ::SetEvent(interruptSignal);
  for (;;) {
    if (readingInput && readingSince < mine && mainThread != nullptr) ::CancelSynchronousIo(mainThread);
    ::Sleep(20);
  }
}

// Runs `read`, which reads from `input` into `got`, as the main thread's one
// way of waiting for input: marked, so that the handler of any event after
// the first `since` can cancel it, and not begun once such an event has
// come. A console read that Ctrl+C cut short gives nothing, sometimes before
// the handler has run: it is then given a moment to come. Returns false when
// the read failed or such an event came.
template <typename Read>
bool readMarked(HANDLE input, DWORD& got, unsigned since, Read read) {
  got = 0;
  readingSince = since;
  readingInput = true;
  const bool ok = events == since && read();
  readingInput = false;
  if (got == 0 && since == 0 && events == 0 && interruptSignal != nullptr && isConsole(input)) {
    ::WaitForSingleObject(interruptSignal, 200);
  }
  return ok && events == since;
}

// A console reports Ctrl+Z typed at the start of a line as the character
// 0x1A: the end of the input, as a text-mode stream takes it.
constexpr char kEndOfText = '\x1A';

// Reads a console's input as the user typed it, whatever the console's code
// pages, and gives it as UTF-8.
class ConsoleReader {
 public:
  /// Reads what the console `input` gives at once (a line, or as much of one
  /// as fits), marked as `readMarked` marks it, and adds it in UTF-8 to the
  /// text not yet taken. Returns false when the read failed, gave nothing
  /// (the input has ended) or an event after the first `since` came.
  bool readMore(HANDLE input, unsigned since) {
    // Of a surrogate pair cut apart by the read, the first half waits here
    // for the second.
    wchar_t wide[kReadUnits + 1];
    DWORD offset = 0;
    if (heldHalf_ != 0) wide[offset++] = heldHalf_;
    heldHalf_ = 0;
    for (;;) {
      DWORD got = 0;
      if (!readMarked(input, got, since,
                      [&] { return ::ReadConsoleW(input, wide + offset, kReadUnits, &got, nullptr) != 0; })) {
        return false;
      }
      if (got == 0) return false;
      DWORD units = offset + got;
      if (isHighSurrogate(wide[units - 1])) heldHalf_ = wide[--units];
      if (units == 0) continue;  // only a first half came
      const int size =
          ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
      if (size <= 0) return false;
      const std::size_t old = text_.size();
      text_.resize(old + static_cast<std::size_t>(size));
      ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), text_.data() + old, size, nullptr,
                            nullptr);
      return true;
    }
  }

  /// The text read and not yet taken.
  std::string_view text() const { return std::string_view(text_).substr(taken_); }

  /// Takes the first `count` bytes of `text()`.
  void take(std::size_t count) {
    taken_ += count;
    if (taken_ < text_.size()) return;
    text_.clear();
    taken_ = 0;
  }

  /// Drops what was read and not taken, the first half of a pair too.
  void forget() {
    text_.clear();
    taken_ = 0;
    heldHalf_ = 0;
  }

 private:
  // A line of up to this many UTF-16 units comes in one read.
  static constexpr DWORD kReadUnits = 4096;
  std::string text_;
  std::size_t taken_ = 0;
  wchar_t heldHalf_ = 0;
};

class WindowsTerminal final : public Terminal {
 public:
  // The command line as Windows keeps it, in UTF-16: the narrow `argv` has
  // it in the ANSI code page, which lacks most characters of the world.
  std::vector<std::string> arguments(int argc, const char* const* argv) override {
    std::vector<std::string> result;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
      // No memory for it: the narrow ones, then, converted.
      for (int at = 1; at < argc; ++at) result.push_back(utf8OfAnsi(argv[at]));
      return result;
    }
    for (int at = 1; at < count; ++at) result.push_back(utf8OfWide(wide[at]));
    ::LocalFree(static_cast<void*>(wide));
    return result;
  }

  std::string_view systemHelpOption() override { return "/?"; }
  EndOfInputKeys endOfInputKeys() override { return EndOfInputKeys::kCtrlZThenEnter; }

  std::string shownSystemText(std::string_view text) override {
    const TextEncoding encoding = outputEncoding();
    if (encoding == TextEncoding::kUtf8) return std::string(text);
    return showWord(text, TextEncoding::kUtf8, encoding);
  }

  bool outputIsTerminal() override { return outputIsConsole_; }

  bool writeOutput(const char* data, std::size_t size) override {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // On a console the bytes are UTF-8 (`outputEncoding`).
    if (outputIsConsole_) return writeConsole(output, data, size);
    return writeText(output, data, size);
  }

  bool writeError(const char* data, std::size_t size) override {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!errorIsConsole_) return writeText(error, data, size);
    // The bytes are in `outputEncoding`, a GB one when output goes to a
    // pipe or a file: they reach the console by way of UTF-8.
    const TextEncoding encoding = outputEncoding();
    if (encoding == TextEncoding::kUtf8) return writeConsole(error, data, size);
    const std::string utf8 = showWord(std::string_view(data, size), encoding, TextEncoding::kUtf8);
    return writeConsole(error, utf8.data(), utf8.size());
  }

  std::size_t readInput(char* buffer, std::size_t capacity) override {
    if (events != 0 || capacity == 0) return 0;
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!inputIsConsole_) {
      const DWORD wanted = capacity > 0x8000U ? 0x8000U : static_cast<DWORD>(capacity);
      DWORD got = 0;
      // A closed pipe (ERROR_BROKEN_PIPE) and every other failure end the input.
      if (!readMarked(input, got, 0, [&] { return ::ReadFile(input, buffer, wanted, &got, nullptr) != 0; })) {
        return 0;
      }
      return got;
    }
    if (console_.text().empty()) {
      if (inputEnded_ || !console_.readMore(input, 0)) return 0;
    }
    const std::string_view text = console_.text();
    const std::size_t end = text.find(kEndOfText);
    const std::size_t count = std::min({end, text.size(), capacity});
    text.copy(buffer, count);
    if (count == end) {
      // The text before it still counts; the next read must not wait.
      inputEnded_ = true;
      console_.forget();
    } else {
      console_.take(count);
    }
    return count;
  }

  void catchInterruptions() override {
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &mainThread, 0,
                      FALSE, DUPLICATE_SAME_ACCESS);
    interruptSignal = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onControl, TRUE);
  }

  std::optional<int> interruption() override {
    if (events == 0) return std::nullopt;
    return static_cast<int>(kInterruptedExitCode);
  }

  void holdConsole() override {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD processes[2];
    if (consoleGoes || !inputIsConsole_ || ::GetConsoleProcessList(processes, 2) != 1) return;
    // What was typed ahead is not the Enter waited for.
    ::FlushConsoleInputBuffer(input);
    console_.forget();
    // Only a new event ends this wait; the one that ended the run is past.
    const unsigned since = events;
    while (console_.readMore(input, since)) {
      const std::string_view text = console_.text();
      if (text.find_first_of("\n\x1A") != std::string_view::npos) return;
      console_.forget();
    }
  }

  void clearTerminal() override {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(output, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD top = {0, 0};
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(output, L' ', cells, top, &done);
    ::FillConsoleOutputAttribute(output, info.wAttributes, cells, top, &done);
    ::SetConsoleCursorPosition(output, top);
  }

  TextEncoding outputEncoding() override {
    // A console is written in UTF-16, converted from UTF-8; other output is
    // written as a console here would show it.
    return outputIsConsole_ ? TextEncoding::kUtf8 : codePageEncoding();
  }

  TextEncoding inputEncoding() override {
    // A console is read in UTF-16, converted into UTF-8.
    return inputIsConsole_ ? TextEncoding::kUtf8 : codePageEncoding();
  }

  // GBK is the home format: a data file made here is read as it always was.
  TextEncoding newFileEncoding() override { return TextEncoding::kGbk; }

  std::optional<std::string> convertFromUtf8(std::string_view text, TextEncoding encoding) override {
    return convertWord(text, TextEncoding::kUtf8, encoding);
  }

 private:
  // The encoding of the console's output code page, or of the OEM code page
  // when output is no console.
  TextEncoding codePageEncoding() const {
    return encodingOfCodePage(outputIsConsole_ ? ::GetConsoleOutputCP() : ::GetOEMCP());
  }

  const bool inputIsConsole_ = isConsole(::GetStdHandle(STD_INPUT_HANDLE));
  const bool outputIsConsole_ = isConsole(::GetStdHandle(STD_OUTPUT_HANDLE));
  const bool errorIsConsole_ = isConsole(::GetStdHandle(STD_ERROR_HANDLE));
  ConsoleReader console_;    // what the console gave and was not yet taken
  bool inputEnded_ = false;  // a Ctrl+Z was read
};

}  // namespace

Terminal& systemTerminal() {
  static WindowsTerminal terminal;
  return terminal;
}
