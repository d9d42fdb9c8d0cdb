// The console's system side on Windows. Standard output and error are
// written as a text-mode stream writes them, each line end as CR LF; the
// console is cleared through the console API; texts are converted with
// WideCharToMultiByte; console control events end the run through a handler
// that waits for the main thread to end the process.
#include <windows.h>

#include <atomic>
#include <string>

#include "console/control_event.h"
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

// Reads from `input` as the main thread's one way of waiting for input:
// marked, so that the handler of any event after the first `since` can
// cancel it, and not begun once such an event has come. A console read
// that Ctrl+C cut short gives no bytes, sometimes before the handler has
// run: it is then given a moment to come. Returns false when the read
// failed or such an event came.
bool readMarked(HANDLE input, char* buffer, DWORD wanted, DWORD& got, unsigned since) {
  got = 0;
  readingSince = since;
  readingInput = true;
  const bool ok = events == since && ::ReadFile(input, buffer, wanted, &got, nullptr) != 0;
  readingInput = false;
  if (got == 0 && since == 0 && events == 0 && interruptSignal != nullptr && isConsole(input)) {
    ::WaitForSingleObject(interruptSignal, 200);
  }
  return ok && events == since;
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
    if (!readMarked(input, buffer, wanted, got, 0)) return 0;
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
    if (consoleGoes || !isConsole(input) || ::GetConsoleProcessList(processes, 2) != 1) return;
    ::FlushConsoleInputBuffer(input);  // what was typed ahead is not the Enter waited for
    char buffer[256];
    DWORD got = 0;
    // Only a new event ends this wait; the one that ended the run is past.
    const unsigned since = events;
    while (readMarked(input, buffer, sizeof buffer, got, since) && got > 0) {
      for (DWORD i = 0; i < got; ++i) {
        if (buffer[i] == '\n' || buffer[i] == kEndOfText) return;
      }
    }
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

  TextEncoding outputEncoding() override {
    // Output that is not a console is written as a console here would show it.
    return encodingOfCodePage(outputIsConsole_ ? ::GetConsoleOutputCP() : ::GetOEMCP());
  }

  TextEncoding inputEncoding() override { return outputEncoding(); }

  // GBK is the home format: a data file made here is read as it always was.
  TextEncoding newFileEncoding() override { return TextEncoding::kGbk; }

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
