// The console's system side on POSIX systems.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/encoding_names.h"
#include "console/terminal.h"
#include "platform/posix_io.h"
#include "platform/system.h"
#include "records/text_codec.h"

namespace {

// The first interrupting signal caught (or SIGHUP for a hang-up of the
// terminal seen at the input, see PosixTerminal::noteHangUp), 0 until one is.
volatile std::sig_atomic_t caughtSignal = 0;

// The two ends of a pipe to which the handler writes a byte, so that a wait
// for input that began just before the signal ends too. Set before the
// handler is installed, and never changed after.
int wakeRead = -1;
int wakeWrite = -1;

void onInterrupt(int signal) {
  if (caughtSignal == 0) caughtSignal = signal;
  const int saved = errno;
  if (wakeWrite >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, &byte, 1);
  }
  errno = saved;
}

bool setFlags(int fd) {
  return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0 &&
         ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC) == 0;
}

// Readies the process's standard streams before the terminal uses them:
// reserves closed standard descriptors (see reserveStandardDescriptors), and
// ignores SIGPIPE, so that output to a pipe whose reader has gone fails a
// write with EPIPE, which the console reports, instead of ending the
// process without a word. Returns true, for use in a member initializer.
bool readyStandardStreams() {
  reserveStandardDescriptors();
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

// True when the environment says the terminal is a dumb one, which takes no
// escape sequences.
bool dumbTerminal() {
  const char* type = std::getenv("TERM");
  return type != nullptr && std::string_view(type) == "dumb";
}

// The codeset of the user's locale; empty when the locale cannot be had.
// Only its codeset is wanted: the program's own work stays in the "C"
// locale, so that nothing else changes with the user's settings.
std::string localeCodeset() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return {};
  std::string codeset = ::nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, "C");
  return codeset;
}

class PosixTerminal final : public Terminal {
 public:
  std::vector<std::string> arguments(int argc, const char* const* argv) override {
    return {argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)};
  }

  std::string_view systemHelpOption() override { return {}; }
  EndOfInputKeys endOfInputKeys() override { return EndOfInputKeys::kCtrlD; }
  std::string shownSystemText(std::string_view text) override { return std::string(text); }

  bool outputIsTerminal() override { return outputIsTerminal_; }

  bool writeOutput(const char* data, std::size_t size) override {
    return writeAll(STDOUT_FILENO, data, size) == 0;
  }

  bool writeError(const char* data, std::size_t size) override {
    return writeAll(STDERR_FILENO, data, size) == 0;
  }

  std::size_t readInput(char* buffer, std::size_t capacity) override {
    for (;;) {
      if (caughtSignal != 0) return 0;
      if (wakeRead >= 0) {
        // Wait for input or the handler's byte, which is there even when
        // the signal came after the check above and before the wait began.
        // A poll is never restarted after a handler (Linux, whatever
        // SA_RESTART says), and the read below then finds input waiting,
        // so nothing here waits on past a signal.
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
        if (caughtSignal != 0) return 0;
        if ((fds[0].revents & POLLHUP) != 0 && noteHangUp()) return 0;
      }
      const ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n < 0 && errno == EINTR) continue;
      if (inputHungUp()) noteHangUp();
      return 0;
    }
  }

  void catchInterruptions() override {
    int ends[2];
    if (::pipe(ends) == 0) {
      if (setFlags(ends[0]) && setFlags(ends[1])) {
        wakeRead = ends[0];
        wakeWrite = ends[1];
      } else {
        ::close(ends[0]);
        ::close(ends[1]);
      }
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction action {};
      // A signal ignored at the start (nohup, a background job) stays ignored.
      if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
      action = {};
      action.sa_handler = onInterrupt;
      sigemptyset(&action.sa_mask);
      // SA_RESTART, so that a call in progress (a save's) is made again
      // rather than failed with EINTR, where the system restarts it; the
      // file calls retry it themselves where it does not. The wait for input
      // ends on the handler's byte. Without the pipe, a read in progress must
      // return EINTR instead, to end the wait.
      action.sa_flags = wakeRead >= 0 ? SA_RESTART : 0;
      if (::sigaction(signal, &action, nullptr) == 0 && signal == SIGHUP) hangUpCaught_ = true;
    }
  }

  std::optional<int> interruption() override {
    const int signal = caughtSignal;
    if (signal == 0) return std::nullopt;
    return 128 + signal;
  }

  void holdConsole() override {}  // a terminal outlives the program

  void clearTerminal() override {
    if (dumb_) return;  // it would print the sequence as text
    // Cursor home, then erase the whole display.
    constexpr std::string_view kClear = "\033[H\033[2J";
    writeOutput(kClear.data(), kClear.size());
  }

  TextEncoding outputEncoding() override { return encoding_; }
  TextEncoding inputEncoding() override { return encoding_; }
  TextEncoding newFileEncoding() override { return encoding_; }
  bool outputShowsBlocks() override { return codesetShowsBlocks(codeset_); }

  std::optional<std::string> convertFromUtf8(std::string_view text, TextEncoding encoding) override {
    return convertWord(text, TextEncoding::kUtf8, encoding);
  }

 private:
  // A terminal that hangs up (its window closed) wakes a wait for input, and
  // fails its reads, before the system sends the SIGHUP that the hang-up
  // brings; whether that signal or the failed read ended the run would hang
  // on which of the two processes ran first. Where SIGHUP is caught, the
  // hang-up seen at the input counts as that signal: notes it, and returns
  // true; else returns false, and the input simply ends.
  bool noteHangUp() const {
    if (!hangUpCaught_ || !inputIsTerminal_) return false;
    if (caughtSignal == 0) caughtSignal = SIGHUP;
    return true;
  }

  // True when standard input is a terminal that has hung up.
  bool inputHungUp() const {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return inputIsTerminal_ && ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLHUP) != 0;
  }

  [[maybe_unused]] const bool ready_ =
      readyStandardStreams();  // first: before any other member looks at them
  const bool outputIsTerminal_ = ::isatty(STDOUT_FILENO) == 1;
  const bool inputIsTerminal_ = ::isatty(STDIN_FILENO) == 1;
  bool hangUpCaught_ = false;  // SIGHUP ends the run (it was not ignored at the start)
  const bool dumb_ = dumbTerminal();
  const std::string codeset_ = localeCodeset();
  const TextEncoding encoding_ = encodingOfCodeset(codeset_);
};

}  // namespace

Terminal& systemTerminal() {
  static PosixTerminal terminal;
  return terminal;
}
