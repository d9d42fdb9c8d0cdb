// The console's system side on Windows. A console is written and read in
// UTF-16 (WriteConsoleW, ReadConsoleW), converted from and into UTF-8, so
// that Chinese shows and is typed whatever its code pages; pipes and files
// get bytes as a text-mode stream writes them, each line end as CR LF, in
// the code page of their own direction (see `StreamPages`). The
// console is cleared through the console API; texts are converted by the
// codec; console control events end the run through a handler that waits
// for the main thread to end the process (see `Interruption`).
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

// The code pages of the standard streams that are not a console, as a
// console program's redirected streams are taken in Windows: input in the
// console's input code page, output and standard error each in its output
// code page, whatever the other streams are; all three in the OEM code page
// when the process has no console (GetConsoleCP() then gives 0).
struct StreamPages {
  UINT input;
  UINT output;  // standard output's and standard error's
};

StreamPages streamPages() {
  const UINT input = ::GetConsoleCP();
  if (input == 0) return {::GetOEMCP(), ::GetOEMCP()};
  const UINT output = ::GetConsoleOutputCP();
  return {input, output != 0 ? output : ::GetOEMCP()};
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

// The console control events that end the run (see `respondTo`), as the
// threads the system runs the handler on, one for each event, share them
// with the main thread, which reads the input and ends the process. Its
// states:
//
//   running --an event (its handler)--> interrupted, count 1 --another--> count 2, ...
//
//   - running: no event has ended the run (`count()` is 0). Reads of input
//     wait as long as the user takes.
//   - interrupted, count n: n events have ended the run. Only the handlers
//     move the count, each once, up. The first sets `signal_` as well; one
//     whose console goes away sets `consoleGoes_`, so that the end of the
//     run waits for no Enter. The main thread sees the count when it next
//     looks (`WindowsTerminal::interruption`, after each read and between
//     screens; a save in progress runs to its end first), ends the run as
//     at the end of the input, and ends the process with
//     kInterruptedExitCode: that alone ends the handlers.
//
// Beside the count, the main thread marks each of its reads of input
// (`readMarked`): `reading_` is set while it is in one, and
// `readingSince_` holds the count the read was begun for: 0 for the
// program's input, the count the run ended at for the wait for Enter in
// `holdConsole`, which only a later event cuts short. A read is not begun
// once the count is past that, and fails when the count moved during it.
//
// A handler never returns (see `ControlResponse`). After counting its event
// as number `mine` it looks every 20 ms, and while the main thread is in a
// read begun for a count below `mine` it calls CancelSynchronousIo on that
// thread: the read's ReadConsoleW or ReadFile then fails at once
// (ERROR_OPERATION_ABORTED), as at the end of the input, however long the
// user would have waited to type. CancelSynchronousIo cuts short whatever
// the thread is blocked in, a save's write too, so it is called only while
// `reading_` says that the thread reads. (The look and the call are two
// steps: a read that ends in between leaves the call to the thread's next
// blocking call, in the rare case that the handler thread is held up
// there.)
class Interruption {
 public:
  /// Installs the handler, for the calling thread as the main thread.
  void catchOnThisThread() {
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &mainThread_, 0,
                      FALSE, DUPLICATE_SAME_ACCESS);
    signal_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onControl, TRUE);
  }

  /// How many events have ended the run: 0 while it runs on.
  unsigned count() const { return events_; }

  /// True once an event came with which the console goes away.
  bool consoleGoes() const { return consoleGoes_; }

  /// Runs `read`, which reads from `input` into `got`, as the main thread's
  /// one way of waiting for input: marked, so that the handler of any event
  /// after the first `since` can cancel it, and not begun once such an
  /// event has come. A console read that Ctrl+C cut short gives nothing,
  /// sometimes before the handler has run: it is then given a moment (up to
  /// 200 ms, until `signal_`) to come. Returns false when the read failed
  /// or such an event came.
  template <typename Read>
  bool readMarked(HANDLE input, DWORD& got, unsigned since, Read read) {
    got = 0;
    readingSince_ = since;
    reading_ = true;
    const bool ok = events_ == since && read();
    reading_ = false;
    if (got == 0 && since == 0 && events_ == 0 && signal_ != nullptr && isConsole(input)) {
      ::WaitForSingleObject(signal_, 200);
    }
    return ok && events_ == since;
  }

 private:
  // The handler, on a thread of its own for each event: counts one that
  // ends the run and cancels the main thread's reads as said above.
  static BOOL WINAPI onControl(DWORD code);

  std::atomic<unsigned> events_{0};        // how many events have ended the run
  std::atomic<bool> consoleGoes_{false};   // the console is going away
  std::atomic<bool> reading_{false};       // the main thread is in a read of input
  std::atomic<unsigned> readingSince_{0};  // the count that read was begun for
  HANDLE mainThread_ = nullptr;            // set before the handler is installed
  HANDLE signal_ = nullptr;                // a manual-reset event, set at the first event
};

// The one object, which the handler reaches here: the system gives it
// nothing of ours.
Interruption controlEvents;

BOOL WINAPI Interruption::onControl(DWORD code) {
  const ControlResponse response = respondTo(controlEventOf(code));
  if (!response.endsRun) return FALSE;
  Interruption& self = controlEvents;
  if (response.consoleGoes) self.consoleGoes_ = true;
  const unsigned mine = ++self.events_;
  if (self.signal_ != nullptr) ::SetEvent(self.signal_);
  for (;;) {
    if (self.reading_ && self.readingSince_ < mine && self.mainThread_ != nullptr) {
      ::CancelSynchronousIo(self.mainThread_);
    }
    ::Sleep(20);
  }
}

// A console reports Ctrl+Z typed at the start of a line as the character
// 0x1A: the end of the input, as a text-mode stream takes it.
constexpr char kEndOfText = '\x1A';

// Reads a console's input as the user typed it, whatever the console's code
// pages, and gives it as UTF-8.
class ConsoleReader {
 public:
  /// Reads what the console `input` gives at once (a line, or as much of one
  /// as fits), marked as `Interruption::readMarked` marks it, and adds it in UTF-8 to the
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
      if (!controlEvents.readMarked(input, got, since, [&] {
            return ::ReadConsoleW(input, wide + offset, kReadUnits, &got, nullptr) != 0;
          })) {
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
    // The bytes are in `outputEncoding`, standard output's: converted when
    // standard error takes another, a console UTF-8 (on its way to UTF-16),
    // a pipe or a file its code page's.
    if (errorEncoding_ == outputEncoding_) return writeErrorBytes(data, size);
    const std::string converted = showWord(std::string_view(data, size), outputEncoding_, errorEncoding_);
    return writeErrorBytes(converted.data(), converted.size());
  }

  std::size_t readInput(char* buffer, std::size_t capacity) override {
    if (controlEvents.count() != 0 || capacity == 0) return 0;
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!inputIsConsole_) {
      const DWORD wanted = capacity > 0x8000U ? 0x8000U : static_cast<DWORD>(capacity);
      DWORD got = 0;
      // A closed pipe (ERROR_BROKEN_PIPE) and every other failure end the input.
      if (!controlEvents.readMarked(input, got, 0,
                                    [&] { return ::ReadFile(input, buffer, wanted, &got, nullptr) != 0; })) {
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

  void catchInterruptions() override { controlEvents.catchOnThisThread(); }

  std::optional<int> interruption() override {
    if (controlEvents.count() == 0) return std::nullopt;
    return static_cast<int>(kInterruptedExitCode);
  }

  void holdConsole() override {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD processes[2];
    if (controlEvents.consoleGoes() || !inputIsConsole_ || ::GetConsoleProcessList(processes, 2) != 1) return;
    // What was typed ahead is not the Enter waited for.
    ::FlushConsoleInputBuffer(input);
    console_.forget();
    // Only a new event ends this wait; the one that ended the run is past.
    const unsigned since = controlEvents.count();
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

  TextEncoding outputEncoding() override { return outputEncoding_; }

  TextEncoding inputEncoding() override { return inputEncoding_; }

  // GBK is the home format: a data file made here is read as it always was.
  TextEncoding newFileEncoding() override { return TextEncoding::kGbk; }

  std::optional<std::string> convertFromUtf8(std::string_view text, TextEncoding encoding) override {
    return convertWord(text, TextEncoding::kUtf8, encoding);
  }

 private:
  // Writes the `size` bytes of `data`, in `errorEncoding_`, to standard error.
  bool writeErrorBytes(const char* data, std::size_t size) const {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    return errorIsConsole_ ? writeConsole(error, data, size) : writeText(error, data, size);
  }

  const bool inputIsConsole_ = isConsole(::GetStdHandle(STD_INPUT_HANDLE));
  const bool outputIsConsole_ = isConsole(::GetStdHandle(STD_OUTPUT_HANDLE));
  const bool errorIsConsole_ = isConsole(::GetStdHandle(STD_ERROR_HANDLE));
  const StreamPages pages_ = streamPages();
  // Of each stream: UTF-8 on a console, which is read and written in UTF-16
  // converted from and into it; else its code page's (`StreamPages`).
  const TextEncoding inputEncoding_ =
      inputIsConsole_ ? TextEncoding::kUtf8 : encodingOfCodePage(pages_.input);
  const TextEncoding outputEncoding_ =
      outputIsConsole_ ? TextEncoding::kUtf8 : encodingOfCodePage(pages_.output);
  const TextEncoding errorEncoding_ =
      errorIsConsole_ ? TextEncoding::kUtf8 : encodingOfCodePage(pages_.output);
  ConsoleReader console_;    // what the console gave and was not yet taken
  bool inputEnded_ = false;  // a Ctrl+Z was read
};

}  // namespace

Terminal& systemTerminal() {
  static WindowsTerminal terminal;
  return terminal;
}
