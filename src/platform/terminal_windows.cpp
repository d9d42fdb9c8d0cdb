// The console's system side on Windows. A console is written and read in
// UTF-16 (WriteConsoleW, ReadConsoleW), converted from and into UTF-8, so
// that Chinese shows and is typed whatever its code pages
// (console_writer.h, console_reader.h); pipes and files get bytes as a
// text-mode stream writes them, each line end as CR LF, in the code page of
// their own direction (see `StreamPages`). The console is cleared through
// the console API; texts are converted by the codec; console control events
// end the run through a handler that waits for the main thread to end the
// process (see `Interruption`, interruption.h).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/control_event.h"
#include "console/encoding_names.h"
#include "console/terminal.h"
#include "platform/console_reader.h"
#include "platform/console_writer.h"
#include "platform/interruption.h"
#include "platform/system.h"
#include "platform/wide_text.h"
#include "platform/windows_io.h"
#include "records/text_codec.h"

namespace {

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

// The NUL-terminated `text`, in the ANSI code page, in UTF-8.
std::string utf8OfAnsi(const char* text) {
  return utf8OfWide(wideOf(text, CP_ACP, Unreadable::kReplaced).value_or(std::wstring()));
}

// A console reports Ctrl+Z typed at the start of a line as the character
// 0x1A: the end of the input, as a text-mode stream takes it.
constexpr char kEndOfText = '\x1A';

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
  // The console's output code page, or the one its redirected output is
  // written in: what the user set says which characters are to be had.
  bool outputShowsBlocks() override { return codePageShowsBlocks(pages_.output); }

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
