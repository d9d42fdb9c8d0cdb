// The program on a real pseudo-terminal: its prompts must be on the screen
// before it waits for an answer, and each screen must start on a cleared
// terminal. Every read is bounded by a timeout, so a program that waits
// without showing its prompt fails the test instead of hanging it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "screen_texts.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kClear = "\033[H\033[2J";
constexpr std::chrono::seconds kWaitLimit{10};
// The size of the terminal that the Windows program's console runs on. A
// terminal without a size makes Wine take the console's whole screen
// buffer, 150 rows, for its window, and redraw all of them at each clear.
constexpr std::size_t kWineRows = 24;
constexpr std::size_t kWineColumns = 80;

// The file `path` of this system by its path on Wine's drive Z:, which is
// the root.
std::string winePath(const fs::path& path) {
  std::string windows = "Z:" + path.string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

// The program running on the slave side of a pseudo-terminal, in a
// directory of its own; the test holds the master side.
class TerminalSession {
 public:
  /// Starts the program built here, in the test's own environment; or, for
  /// `RunMode::kWindows`, the Windows program under Wine, whose console then
  /// runs on the terminal, in a zh_CN.UTF-8 locale so that Wine shows the
  /// console's characters as UTF-8 there. With `codePages`, Wine's cmd
  /// starts the Windows program, followed by `rest` on its command line
  /// (arguments, redirections, more commands), once the console's code
  /// pages are set: both by `chcp` to "<page>", or "<input>/<output>" apart
  /// by console_pages.exe. Without, the console has Wine's own, 936, and the
  /// program is given `arguments`. Not `controlling`, the terminal is not
  /// the program's controlling terminal, and its hang-up sends the program
  /// no SIGHUP.
  explicit TerminalSession(const std::string& directory, RunMode mode = RunMode::kUtf8,
                           std::string_view codePages = {}, std::string_view rest = {},
                           const std::vector<std::string>& arguments = {}, bool controlling = true)
      : waitLimit_(mode == RunMode::kWindows ? std::chrono::seconds(60) : kWaitLimit),
        readToTheEnd_(mode != RunMode::kWindows),
        directory_(directory),
        controlling_(controlling),
        windows_(mode == RunMode::kWindows) {
    command_ = programCommand(mode);
    if (mode == RunMode::kWindows) environment_ = programEnvironment(mode, "zh_CN.UTF-8");
    if (command_.empty()) return;
    command_.insert(command_.end(), arguments.begin(), arguments.end());
    if (!codePages.empty()) {
      const std::size_t slash = codePages.find('/');
      const std::string setPages = slash == std::string_view::npos
                                       ? "chcp " + std::string(codePages) + " >nul & "
                                       : winePath(GRADEBOOK_CONSOLE_PAGES) + " " +
                                             std::string(codePages.substr(0, slash)) + " " +
                                             std::string(codePages.substr(slash + 1)) + " && ";
      const std::string program = winePath(command_.back());
      command_.back() = "cmd";
      command_.insert(command_.end(), {"/c", setPages + program + std::string(rest)});
    }
    start();
  }

  ~TerminalSession() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return pid_ > 0; }

  /// Names what shows that the program ran at all (say, a file it always
  /// writes), for a session whose streams are all redirected: one that
  /// ends, nothing typed, without it is started again, as Wine now and then
  /// ends a program before it runs.
  void ranWhen(std::function<bool()> ran) { ran_ = std::move(ran); }

  /// Everything the terminal showed so far (the echo of typed answers included).
  const std::string& screen() const { return screen_; }

  /// Reads until `text` appears at or after `from` in the screen's bytes.
  /// Returns where it starts, or npos when it did not come in time.
  std::size_t waitFor(std::string_view text, std::size_t from) {
    auto deadline = std::chrono::steady_clock::now() + waitLimit_;
    for (;;) {
      const std::size_t at = screen_.find(text, from);
      if (at != std::string::npos) return at;
      if (from == 0 && cmdCouldNotStartTheProgram()) {
        restart();
        deadline = std::chrono::steady_clock::now() + waitLimit_;
        continue;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() > 0 && readSome(static_cast<int>(left.count()))) continue;
      if (from != 0 || !endedWithoutShowingAnything()) return std::string::npos;
      restart();
      deadline = std::chrono::steady_clock::now() + waitLimit_;
    }
  }

  /// Closes the master side, as a terminal window that is closed does: the
  /// program's terminal hangs up.
  void hangUp() {
    ::close(master_);
    master_ = -1;
  }

  /// Types `answer` at the terminal.
  bool type(std::string_view answer) const {
    typed_ = true;
    return ::write(master_, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
  }

  /// Reads what the program shows for `milliseconds`; returns true when it
  /// has not ended by then.
  bool stillRunningAfter(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) readSome(10);
    return !ended();
  }

  /// Waits for the program to end, reading what it still shows, to the
  /// end. Returns its exit status, or -1 when it did not exit in time or not
  /// by exiting.
  int exitStatus() {
    auto deadline = std::chrono::steady_clock::now() + waitLimit_;
    for (;;) {
      while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        readSome(10);
      }
      // A session whose input is all redirected waits for nothing on the
      // screen: a program that cmd could not start is seen only here, and
      // one that Wine ended before it ran only by what it left undone.
      if (!cmdCouldNotStartTheProgram() && !endedBeforeTheProgramRan()) break;
      restart();
      deadline = std::chrono::steady_clock::now() + waitLimit_;
    }
    // What the program wrote just before it ended may not have reached this
    // side of the terminal yet: the system passes it on after the write
    // returns. Reads until the terminal says nobody holds its other side
    // (not once this side is closed: nothing more can be read then).
    while (readToTheEnd_ && master_ >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) break;
    }
    return exitStatus_;
  }

 private:
  // Starts the program on a new terminal.
  void start() {
    // Not left open in the programs of other sessions, so that closing it
    // hangs this one's terminal up.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    if (windows_) {
      const winsize size{kWineRows, kWineColumns, 0, 0};
      if (::ioctl(master_, TIOCSWINSZ, &size) != 0) return;
    }
    const char* slaveName = ::ptsname(master_);
    if (slaveName == nullptr) return;
    const std::string slave = slaveName;
    const int flags = controlling_ ? O_RDWR : O_RDWR | O_NOCTTY;
    const bool raw = !environment_.empty();
    pid_ = startChild({
        .command = command_,
        .environment = environment_.empty() ? std::nullopt : std::optional(environment_),
        .directory = directory_,
        .in = kSameStream,
        .out = kSameStream,
        .err = kSameStream,
        // A session of its own, with the terminal as its controlling
        // terminal and as all three standard streams.
        .prepare =
            [master = master_, &slave, flags, raw] {
              ::close(master);
              if (::setsid() < 0) return false;
              const int fd = ::open(slave.c_str(), flags);
              if (fd < 0 || ::dup2(fd, 0) < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) return false;
              if (fd > 2) ::close(fd);
              // Wine's console reads the terminal raw, keys as typed, but only
              // from its first read on; raw from the start, no key is taken by
              // the terminal's own line editing before that. Ctrl+C still
              // reaches Wine as SIGINT, which it makes the console's Ctrl+C
              // event; Ctrl+Z is a key, not a suspension.
              termios modes{};
              if (raw && ::tcgetattr(0, &modes) == 0) {
                ::cfmakeraw(&modes);
                modes.c_lflag |= ISIG;
                modes.c_cc[VSUSP] = _POSIX_VDISABLE;
                ::tcsetattr(0, TCSANOW, &modes);
              }
              return true;
            },
    });
  }

  // Wine's cmd, on a busy machine, now and then fails to start the program
  // at all and says so: "ShellExecuteEx", or that it does not know the
  // command (in the locale's words); the program then never ran. Before
  // anything is typed, such a session is started again.
  bool cmdCouldNotStartTheProgram() const {
    if (!windows_ || typed_ || restarts_ >= kRestarts) return false;
    for (const std::string_view words :
         {"ShellExecuteEx", "识别为内部或外部命令", "not recognized as an internal or external command"}) {
      if (screen_.find(words) != std::string::npos) return true;
    }
    return false;
  }

  // Wine, on a busy machine, now and then ends without having started the
  // program or cmd at all, and shows nothing: the terminal hangs up with
  // not even a cleared screen on it. Before anything is typed, such a
  // session is started again too.
  bool endedWithoutShowingAnything() {
    if (!windows_ || typed_ || restarts_ >= kRestarts || !screen_.empty()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended() && std::chrono::steady_clock::now() < deadline) ::poll(nullptr, 0, 10);
    return ended();
  }

  void restart() {
    ++restarts_;
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    pid_ = -1;
    exited_ = false;
    exitStatus_ = -1;
    screen_.clear();
    start();
  }

  // Returns true once the program has ended, its status then in exitStatus_.
  bool ended() {
    int status = 0;
    if (!exited_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exited_;
  }

  // Waits up to `milliseconds` for output and adds it to the screen. Returns
  // false when nothing more can come (the terminal was hung up).
  bool readSome(int milliseconds) {
    if (master_ < 0) {
      ::poll(nullptr, 0, milliseconds);
      return false;
    }
    pollfd fd{master_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, milliseconds);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      screen_.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    return n < 0 && errno == EINTR;  // EIO: the program has closed the terminal
  }

  std::chrono::seconds waitLimit_;
  // Whether the end of the program is the end of its output: not under Wine,
  // whose server, started by the program, may hold the terminal for a while.
  bool readToTheEnd_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitStatus_ = -1;  // once exited_
  std::string screen_;
  std::string directory_;
  bool controlling_;
  bool windows_;
  std::vector<std::string> command_;
  std::vector<std::string> environment_;
  mutable bool typed_ = false;  // something was typed
  // The session ended, nothing typed, and what `ranWhen` named is not there.
  bool endedBeforeTheProgramRan() const {
    return windows_ && !typed_ && restarts_ < kRestarts && ran_ && !ran_();
  }

  static constexpr int kRestarts = 2;
  int restarts_ = 0;
  std::function<bool()> ran_;
};

// Why the Windows program cannot be tested on a terminal here; empty when it can.
std::string wineTerminalMissing() {
  if (!std::setlocale(LC_ALL, "zh_CN.UTF-8")) {
    return "no zh_CN.UTF-8 locale (localedef -i zh_CN -f UTF-8 zh_CN.UTF-8)";
  }
  std::setlocale(LC_ALL, "C");
  return {};
}

// What a terminal of kWineRows by kWineColumns shows once it has been sent
// `bytes`, as far as the few sequences that Wine's console sends go. Wine
// keeps the console's screen buffer itself and sends the terminal only its
// changes: text with CR LF line ends, "\033[H" and "\033[<row>;<column>H"
// to move the cursor, "\033[K" to blank the rest of a row, "\033[?25l" and
// "\033[?25h" around each change to hide the cursor meanwhile. A model of
// these, rather than tmux's rendering of the screen (capture-pane), keeps
// the test to what a fresh system has; any other sequence is listed, so
// that a Wine that sends something else fails the test instead of passing
// it on a screen read wrong.
struct WineScreen {
  /// Each row's text, in UTF-8, without the blank cells at its end.
  std::vector<std::string> rows;
  /// The control bytes and sequences that the model does not know, in order.
  std::vector<std::string> unknown;
};

// The number in `digits` ("" or "0": `fallback`).
std::size_t parameter(std::string_view digits, std::size_t fallback) {
  std::size_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::size_t>(c - '0');
  return value == 0 ? fallback : value;
}

// Renders `bytes`. A character takes one cell, as in Wine's screen buffer
// (where a Chinese character takes one cell, not the two it takes on the
// terminal); a sequence that has not fully come yet is left out.
WineScreen renderWine(std::string_view bytes) {
  std::vector<std::vector<std::string>> cells(kWineRows, std::vector<std::string>(kWineColumns, " "));
  std::size_t row = 0;
  std::size_t column = 0;
  WineScreen screen;
  const auto lineFeed = [&] {
    if (row + 1 < kWineRows) {
      ++row;
    } else {
      cells.erase(cells.begin());
      cells.emplace_back(kWineColumns, " ");
    }
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
      if (end == bytes.size()) break;
      const std::string_view sequence = bytes.substr(i, end + 1 - i);
      const std::string_view parameters = bytes.substr(i + 2, end - i - 2);
      i = end + 1;
      if (sequence == "\033[?25l" || sequence == "\033[?25h") continue;
      if (sequence == "\033[K") {
        for (std::size_t k = column; k < kWineColumns; ++k) cells[row][k] = " ";
        continue;
      }
      const std::size_t semicolon = parameters.find(';');
      const bool position = bytes[end] == 'H' &&
                            parameters.find_first_not_of("0123456789;") == std::string::npos &&
                            parameters.find(';', semicolon + 1) == std::string::npos;
      if (position) {
        const std::string_view columnDigits =
            semicolon == std::string::npos ? "" : parameters.substr(semicolon + 1);
        row = std::min(parameter(parameters.substr(0, semicolon), 1), kWineRows) - 1;
        column = std::min(parameter(columnDigits, 1), kWineColumns) - 1;
        continue;
      }
      screen.unknown.emplace_back(sequence);
    } else if (c == '\r') {
      column = 0;
      ++i;
    } else if (c == '\n') {
      lineFeed();
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      screen.unknown.emplace_back(1, static_cast<char>(c));
      ++i;
    } else {
      const std::size_t length = c < 0xc0 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
      if (column == kWineColumns) {
        column = 0;
        lineFeed();
      }
      cells[row][column++] = std::string(bytes.substr(i, length));
      i += length;
    }
  }
  for (const std::vector<std::string>& line : cells) {
    std::string text;
    for (const std::string& cell : line) text += cell;
    text.erase(text.find_last_not_of(' ') + 1);
    screen.rows.push_back(std::move(text));
  }
  return screen;
}

// The rows of a screen that shows `lines` from its top, and nothing below.
std::vector<std::string> screenOf(std::vector<std::string> lines) {
  lines.resize(kWineRows);
  return lines;
}

// `line` as Wine's console holds it: each tab turned into the blanks up to
// the next multiple of eight cells, a character to a cell.
std::string tabsExpanded(std::string_view line) {
  std::string expanded;
  std::size_t cells = 0;
  for (const char c : line) {
    if (c == '\t') {
      do {
        expanded += ' ';
      } while (++cells % 8 != 0);
      continue;
    }
    expanded += c;
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++cells;
  }
  return expanded;
}

TEST_IN_MODES(only(RunMode::kUtf8), Terminal, EachPromptIsShownBeforeTheProgramWaitsForItsAnswer) {
  const ScratchDirectory directory({.enter = false});
  ASSERT_FALSE(directory.path().empty());
  TerminalSession terminal(directory.path());
  ASSERT_TRUE(terminal.started());

  // Nothing has been typed yet: the whole menu must already be there.
  std::size_t mark = terminal.waitFor("**请输入对应数字(0-5)***", 0);
  ASSERT_NE(mark, std::string::npos) << terminal.screen();

  // One answer at a time, each only once its prompt is visible.
  const std::string_view steps[][2] = {
      {"1\n", "学号:"},
      {"1001\n", "姓名："},
      {"Alice\n", "性别:"},
      {"F\n", "语文:"},
      {"90\n", "数学:"},
      {"85\n", "英语:"},
      {"77\n", "是否继续操作！！！！(yse:1/no:0)(1/0)"},
  };
  for (const auto& [answer, prompt] : steps) {
    mark = terminal.screen().size();
    ASSERT_TRUE(terminal.type(answer));
    ASSERT_NE(terminal.waitFor(prompt, mark), std::string::npos)
        << "after typing " << answer << " the prompt " << prompt << " did not come:\n"
        << terminal.screen();
  }
  ASSERT_TRUE(terminal.type("0\n"));
  EXPECT_EQ(terminal.exitStatus(), 0);
  EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt"), "1001 Alice F 90 85 77 252\n");
}

TEST_IN_MODES(only(RunMode::kUtf8), Terminal, ScreensStartOnAClearedTerminalAndTheMenuDoesNot) {
  const ScratchDirectory directory({.enter = false});
  ASSERT_FALSE(directory.path().empty());
  TerminalSession terminal(directory.path());
  ASSERT_TRUE(terminal.started());

  const std::size_t menuEnd = terminal.waitFor("**请输入对应数字(0-5)***", 0);
  ASSERT_NE(menuEnd, std::string::npos) << terminal.screen();
  EXPECT_EQ(terminal.screen().find(kClear), std::string::npos) << "the first menu is not preceded by a clear";

  // The listing: a clear, then the table's head, then the continue prompt.
  std::size_t mark = terminal.screen().size();
  ASSERT_TRUE(terminal.type("5\n"));
  const std::size_t prompt = terminal.waitFor("是否继续操作", mark);
  ASSERT_NE(prompt, std::string::npos) << terminal.screen();
  const std::size_t clear = terminal.screen().find(kClear, mark);
  const std::size_t header = terminal.screen().find("|学号\t|姓名", mark);
  ASSERT_NE(clear, std::string::npos) << terminal.screen();
  EXPECT_LT(clear, header);
  EXPECT_LT(header, prompt);
  EXPECT_EQ(terminal.screen().find(kClear, clear + 1), std::string::npos) << "one clear per screen";

  // The menu comes again below the table, without a clear.
  mark = terminal.screen().size();
  ASSERT_TRUE(terminal.type("1\n"));
  ASSERT_NE(terminal.waitFor("**请输入对应数字(0-5)***", mark), std::string::npos) << terminal.screen();
  EXPECT_EQ(terminal.screen().find(kClear, mark), std::string::npos);

  // The farewell is said on a cleared terminal.
  mark = terminal.screen().size();
  ASSERT_TRUE(terminal.type("0\n"));
  const std::size_t farewell = terminal.waitFor("欢迎下次使用~", mark);
  ASSERT_NE(farewell, std::string::npos) << terminal.screen();
  const std::size_t lastClear = terminal.screen().find(kClear, mark);
  ASSERT_NE(lastClear, std::string::npos) << terminal.screen();
  EXPECT_LT(lastClear, farewell);
  EXPECT_EQ(terminal.exitStatus(), 0);
}

// A terminal that says it is dumb takes no escape sequences: the screens
// follow one another without a clear, and nothing of one is printed.
TEST_IN_MODES(only(RunMode::kUtf8), Terminal, ADumbTerminalGetsNoEscapeSequence) {
  const ScratchDirectory directory({.enter = false});
  ASSERT_FALSE(directory.path().empty());
  const char* const before = std::getenv("TERM");
  const std::optional<std::string> saved =
      before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("TERM", "dumb", 1);
  TerminalSession terminal(directory.path());
  if (saved) {
    ::setenv("TERM", saved->c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
  ASSERT_TRUE(terminal.started());
  ASSERT_NE(terminal.waitFor("**请输入对应数字(0-5)***", 0), std::string::npos) << terminal.screen();
  ASSERT_TRUE(terminal.type("5\n"));
  ASSERT_NE(terminal.waitFor("是否继续操作", 0), std::string::npos) << terminal.screen();
  ASSERT_TRUE(terminal.type("1\n0\n"));
  ASSERT_NE(terminal.waitFor("欢迎下次使用~", 0), std::string::npos) << terminal.screen();
  EXPECT_EQ(terminal.exitStatus(), 0);
  EXPECT_EQ(terminal.screen().find('\033'), std::string::npos) << terminal.screen();
}

// Each way a user at the terminal can end the run in the modify dialogue,
// one pass completed and the next one asking which field: the pass is
// saved, and the terminal is left on a fresh line.
TEST_IN_MODES(only(RunMode::kUtf8), Terminal, EndingInTheModifyDialogueSavesTheCompletedPass) {
  enum class End { kCtrlC, kCtrlD, kHangUp };
  // A hang-up sends the program SIGHUP, as its terminal's controlling
  // process. It also wakes the program's wait for input before that signal
  // comes, and under a shell, which passes its own SIGHUP on to the program
  // only later, that is all the program sees at first: a terminal that is
  // not its controlling one, whose hang-up sends it no signal, has it end as
  // for the signal too.
  const struct {
    End end;
    int status;
    bool controlling = true;
  } cases[] = {{End::kCtrlC, 128 + SIGINT},
               {End::kCtrlD, 0},
               {End::kHangUp, 128 + SIGHUP},
               {End::kHangUp, 128 + SIGHUP, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.end) << (c.controlling ? "" : ", no SIGHUP"));
    const ScratchDirectory directory({.enter = false});
    ASSERT_FALSE(directory.path().empty());
    ASSERT_TRUE(writeWholeFile(directory.path() / "studentInfo.txt", "1001 Alice F 90 85 77 252\n"));
    TerminalSession terminal(directory.path(), RunMode::kUtf8, {}, {}, {}, c.controlling);
    ASSERT_TRUE(terminal.started());
    ASSERT_NE(terminal.waitFor("**请输入对应数字(0-5)***", 0), std::string::npos) << terminal.screen();
    ASSERT_TRUE(terminal.type("3\n1001\n3\n50\n1\n"));
    // The second pass's field prompt, after the first pass's question.
    const std::size_t question = terminal.waitFor("是否继续修改学生信息", 0);
    ASSERT_NE(question, std::string::npos) << terminal.screen();
    ASSERT_NE(terminal.waitFor("请输入要修改的信息: ", question), std::string::npos) << terminal.screen();
    const std::size_t mark = terminal.screen().size();
    switch (c.end) {
      case End::kCtrlC:
        ASSERT_TRUE(terminal.type("\x03"));
        break;
      case End::kCtrlD:
        ASSERT_TRUE(terminal.type("\x04"));
        break;
      case End::kHangUp:
        terminal.hangUp();
        break;
    }
    EXPECT_EQ(terminal.exitStatus(), c.status);
    if (c.end != End::kHangUp) {
      // What the program wrote after the prompt, without the terminal's echo
      // of Ctrl+C, "^C": the system sends the signal before it echoes the
      // key, so the echo may come before the program's line end or after it.
      std::string after = terminal.screen().substr(mark);
      if (const std::size_t echo = after.find("^C"); echo != std::string::npos) after.erase(echo, 2);
      EXPECT_FALSE(after.empty()) << "the line at the prompt was not ended";
      EXPECT_TRUE(after.ends_with("\n")) << terminal.screen().substr(mark);
    }
    EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt"), "1001 Alice F 50 85 77 212\n");
    EXPECT_EQ(directoryEntries(directory.path()),
              (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
  }
}

// The Windows program in Wine's console, which Wine runs on the terminal:
// Ctrl+C, which Wine's console turns into the console's Ctrl+C event, and
// Ctrl+Z then Enter, the end of a console's input, in the same place of the
// modify dialogue. The pass is saved either way; Ctrl+C ends the program
// with the code of an interrupted console program, 0xC000013A, of which a
// POSIX parent sees the low byte. (Closing the terminal is not tested: Wine
// ends the program at once on the hang-up, without a console event.)
TEST_IN_MODES(only(RunMode::kWindows), Terminal, WineConsoleEndingInTheModifyDialogueSavesTheCompletedPass) {
  if (const std::string missing = wineTerminalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const struct {
    const char* name;
    const char* keys;
    int status;
  } cases[] = {{"Ctrl+C", "\x03", 0x3A}, {"Ctrl+Z, Enter", "\x1a\r", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDirectory directory({.enter = false});
    ASSERT_FALSE(directory.path().empty());
    ASSERT_TRUE(writeWholeFile(directory.path() / "studentInfo.txt", "1001 Alice F 90 85 77 252\r\n"));
    TerminalSession terminal(directory.path(), RunMode::kWindows);
    ASSERT_TRUE(terminal.started());
    ASSERT_NE(terminal.waitFor("**请输入对应数字(0-5)***", 0), std::string::npos) << terminal.screen();
    // Each answer once its prompt is shown (Wine draws a prompt's trailing
    // space only with what follows it); Enter is a CR.
    const struct {
      const char* answer;
      const char* next;
    } steps[] = {{"3\r", "请输入要查找的学生学号"},
                 {"1001\r", "请输入要修改的信息:"},
                 {"3\r", "请输入语文："},
                 {"50\r", "是否继续修改学生信息"},
                 {"1\r", "请输入要修改的信息:"}};
    std::size_t at = 0;
    for (const auto& step : steps) {
      ASSERT_TRUE(terminal.type(step.answer));
      at = terminal.waitFor(step.next, at + 1);
      ASSERT_NE(at, std::string::npos) << step.next << "\n" << terminal.screen();
    }
    ASSERT_TRUE(terminal.type(c.keys));
    EXPECT_EQ(terminal.exitStatus(), c.status);
    EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt"), "1001 Alice F 50 85 77 212\r\n");
  }
}

// A record added and listed at the terminal that the Windows program's
// console runs on, in a zh_CN.UTF-8 locale, in consoles of several code
// pages. Whatever they are, the program writes and reads the console in
// UTF-16, which Wine turns into UTF-8 for the terminal and back: the
// screens are in Chinese, and the name typed is stored in the new data file
// in GBK, a character that GBK lacks in GB18030, and shown back as typed.
// The screens are compared as the terminal shows them.
TEST_IN_MODES(only(RunMode::kWindows), Terminal,
              WineConsoleOfAnyCodePageShowsChineseAndStoresTypedNamesAsGb) {
  if (const std::string missing = wineTerminalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const struct {
    const char* codePage;  // set with chcp; "": Wine's own, 936
    const char* name;      // as typed, in UTF-8
    const char* stored;    // the name in the data file
  } cases[] = {
      {"", "张三", "\xd5\xc5\xc8\xfd"},
      {"437", "张三", "\xd5\xc5\xc8\xfd"},
      {"950", "张三", "\xd5\xc5\xc8\xfd"},  // Big5, which has neither character
      {"65001", "张三", "\xd5\xc5\xc8\xfd"},
      {"936", "刘䶮", "\xc1\xf5\xfe\x9f"},  // 䶮, U+4DAE, only in GB18030
  };
  const std::vector<std::string> menu = {"***********************",  "*** 学生成绩管理系统 ***",
                                         "***作者：Orvy Tamsek****", "***添加学生信息————1****",
                                         "***删除学生信息————2****", "***修改学生信息————3****",
                                         "***查询学生信息————4****", "***输出学生信息————5****",
                                         "***退出管理系统————0****", "**请输入对应数字(0-5)***"};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("code page ") + c.codePage + ", " + c.name);
    const ScratchDirectory directory({.enter = false});
    ASSERT_FALSE(directory.path().empty());
    TerminalSession terminal(directory.path(), RunMode::kWindows, c.codePage);
    ASSERT_TRUE(terminal.started());

    // Nothing has been typed yet: the banner and the menu are on the screen.
    ASSERT_NE(terminal.waitFor("**请输入对应数字(0-5)***", 0), std::string::npos) << terminal.screen();
    WineScreen screen = renderWine(terminal.screen());
    EXPECT_EQ(screen.rows, screenOf(menu));

    // The add screen starts on a cleared console. The program clears it
    // with the console API: it fills the screen buffer with blanks, then
    // sets the cursor to the top. Wine sends each change as a redraw of the
    // window: "\033[?25l\033[H", then "\033[K\r\n" for each of the 24 rows
    // (the last without "\r\n"), then the cursor back where it was,
    // "\033[12;1H\033[?25h"; once for the characters and once more for their
    // colours. Then the cursor home, "\033[H", before the screen's first
    // text. Left blank by that alone, the screen shows nothing of the menu
    // once the title comes.
    std::size_t mark = terminal.screen().size();
    ASSERT_TRUE(terminal.type("1\r"));
    const std::size_t title = terminal.waitFor("请输入新增学生相关信息", mark);
    ASSERT_NE(title, std::string::npos) << terminal.screen();
    const std::size_t home = terminal.screen().find("\033[H", mark);
    EXPECT_LT(home, title) << "no cursor home before the title";
    screen = renderWine(std::string_view(terminal.screen()).substr(0, title));
    EXPECT_EQ(screen.rows, screenOf({})) << "the screen before the add screen's first text";

    // The record, each answer once its prompt is shown, the Chinese typed in
    // UTF-8; Enter is a CR.
    const std::string name = std::string(c.name) + "\r";
    const struct {
      const char* answer;
      const char* next;
    } steps[] = {{"1001\r", "姓名："}, {name.c_str(), "性别:"},
                 {"男\r", "语文:"},    {"90\r", "数学:"},
                 {"85\r", "英语:"},    {"77\r", "是否继续操作！！！！(yse:1/no:0)(1/0)"}};
    ASSERT_NE(terminal.waitFor("学号:", title), std::string::npos) << terminal.screen();
    for (const auto& step : steps) {
      mark = terminal.screen().size();
      ASSERT_TRUE(terminal.type(step.answer));
      ASSERT_NE(terminal.waitFor(step.next, mark), std::string::npos) << step.next << "\n"
                                                                      << terminal.screen();
    }
    // The answers are echoed on their prompts' rows, the Chinese in UTF-8.
    screen = renderWine(terminal.screen());
    EXPECT_EQ(screen.rows,
              screenOf({"请输入新增学生相关信息", "学号:1001", std::string("姓名：") + c.name, "性别:男",
                        "语文:90", "数学:85", "英语:77", "是否继续操作！！！！(yse:1/no:0)(1/0)"}));
    // Saved as soon as it is added: the name and the sex in GBK, or
    // GB18030, the line ended as on Windows.
    const std::string line = std::string("1001 ") + c.stored + " \xc4\xd0 90 85 77 252\r\n";
    EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt"), line);

    // The listing, on a cleared console too: the record's row with its
    // Chinese in UTF-8, and its tabs as Wine's console expands them.
    mark = terminal.screen().size();
    ASSERT_TRUE(terminal.type("1\r"));
    ASSERT_NE(terminal.waitFor("**请输入对应数字(0-5)***", mark), std::string::npos) << terminal.screen();
    mark = terminal.screen().size();
    ASSERT_TRUE(terminal.type("5\r"));
    ASSERT_NE(terminal.waitFor("是否继续操作！！！！(yse:1/no:0)(1/0)", mark), std::string::npos)
        << terminal.screen();
    const std::string rule = "________________________________________________________";
    screen = renderWine(terminal.screen());
    EXPECT_EQ(screen.rows,
              screenOf({rule, tabsExpanded("|学号\t|姓名\t|性别\t|语文\t|数学\t|英语\t|总分\t|"), rule,
                        tabsExpanded(std::string("1001|") + c.name + "\t|男\t|90\t|85\t|77\t|252\t|"), rule,
                        "是否继续操作！！！！(yse:1/no:0)(1/0)"}));
    EXPECT_EQ(screen.unknown, std::vector<std::string>{}) << "sequences the screen model does not know";

    ASSERT_TRUE(terminal.type("0\r"));
    EXPECT_EQ(terminal.exitStatus(), 0);
    EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt"), line);
  }
}

// The Windows program at its console reads back at the next start what it
// wrote: 叶平 女, whose GBK bytes (D2B6 C6BD, C5AE) are valid UTF-8 too,
// typed into a new file, is listed as typed when the program starts again
// in a console of the same code page, and the file is as it was.
TEST_IN_MODES(only(RunMode::kWindows), Terminal, WineConsoleReadsBackItsOwnFileAtTheNextStart) {
  if (const std::string missing = wineTerminalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string line = "1001 \xd2\xb6\xc6\xbd \xc5\xae 90 85 77 252\r\n";
  for (const char* codePage : {"", "437", "65001"}) {
    SCOPED_TRACE(std::string("code page ") + codePage);
    const ScratchDirectory directory({.enter = false});
    ASSERT_FALSE(directory.path().empty());
    {
      TerminalSession terminal(directory.path(), RunMode::kWindows, codePage);
      ASSERT_TRUE(terminal.started());
      ASSERT_NE(terminal.waitFor("**请输入对应数字(0-5)***", 0), std::string::npos) << terminal.screen();
      const struct {
        const char* answer;
        const char* next;
      } steps[] = {{"1\r", "学号:"},
                   {"1001\r", "姓名："},
                   {"叶平\r", "性别:"},
                   {"女\r", "语文:"},
                   {"90\r", "数学:"},
                   {"85\r", "英语:"},
                   {"77\r", "是否继续操作！！！！(yse:1/no:0)(1/0)"}};
      for (const auto& step : steps) {
        const std::size_t mark = terminal.screen().size();
        ASSERT_TRUE(terminal.type(step.answer));
        ASSERT_NE(terminal.waitFor(step.next, mark), std::string::npos) << step.next << "\n"
                                                                        << terminal.screen();
      }
      ASSERT_TRUE(terminal.type("0\r"));
      EXPECT_EQ(terminal.exitStatus(), 0);
    }
    ASSERT_EQ(readWholeFile(directory.path() / "studentInfo.txt"), line);

    TerminalSession terminal(directory.path(), RunMode::kWindows, codePage);
    ASSERT_TRUE(terminal.started());
    ASSERT_NE(terminal.waitFor("**请输入对应数字(0-5)***", 0), std::string::npos) << terminal.screen();
    const std::size_t mark = terminal.screen().size();
    ASSERT_TRUE(terminal.type("5\r"));
    ASSERT_NE(terminal.waitFor("是否继续操作！！！！(yse:1/no:0)(1/0)", mark), std::string::npos)
        << terminal.screen();
    const std::vector<std::string> rows = renderWine(terminal.screen()).rows;
    EXPECT_NE(std::find(rows.begin(), rows.end(), tabsExpanded("1001|叶平\t|女\t|90\t|85\t|77\t|252\t|")),
              rows.end())
        << terminal.screen();
    ASSERT_TRUE(terminal.type("0\r"));
    EXPECT_EQ(terminal.exitStatus(), 0);
    EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt"), line);
  }
}

// Lines longer than what one read of the console gives the program, each
// typed at the name prompt and answering the rest of the record too: what
// does not fit the program's buffer waits for its next read, and a
// character beyond U+FFFF whose two halves two reads give apart is kept
// whole. A read of the console takes up to 4096 UTF-16 units. The data file
// is in UTF-8, so the words are stored as the terminal gives them.
TEST_IN_MODES(only(RunMode::kWindows), Terminal, WineConsoleGivesLongLinesWholeAcrossReads) {
  if (const std::string missing = wineTerminalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string before = "1000 李四 女 60 70 80 210\r\n";
  std::string manyZhang;  // 2,000 characters, 6,000 bytes
  for (int i = 0; i < 2000; ++i) manyZhang += "张";
  const struct {
    const char* what;
    std::string typed;
    std::string added;  // the new first line of the data file
  } cases[] = {
      {"a line larger than the program's buffer", manyZhang + " 男 90 85 77\r",
       "1001 " + manyZhang.substr(0, 99) + " 男 90 85 77 252\r\n"},
      // 𠀀, U+20000, after 4095 units: its first half ends the first read.
      // (Its bytes do not straddle the 4096-byte pieces in which Wine reads
      // the terminal, each of which Wine decodes alone.)
      {"a pair cut apart by the read", "张" + std::string(4094, ' ') + "𠀀 90 85 77\r",
       "1001 张 𠀀 90 85 77 252\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDirectory directory({.enter = false});
    ASSERT_FALSE(directory.path().empty());
    ASSERT_TRUE(writeWholeFile(directory.path() / "studentInfo.txt", before));
    TerminalSession terminal(directory.path(), RunMode::kWindows);
    ASSERT_TRUE(terminal.started());
    ASSERT_NE(terminal.waitFor("**请输入对应数字(0-5)***", 0), std::string::npos) << terminal.screen();
    ASSERT_TRUE(terminal.type("1\r"));
    ASSERT_NE(terminal.waitFor("学号:", 0), std::string::npos) << terminal.screen();
    ASSERT_TRUE(terminal.type("1001\r"));
    ASSERT_NE(terminal.waitFor("姓名：", 0), std::string::npos) << terminal.screen();
    const std::size_t mark = terminal.screen().size();
    ASSERT_TRUE(terminal.type(c.typed));
    ASSERT_NE(terminal.waitFor("是否继续操作！！！！(yse:1/no:0)(1/0)", mark), std::string::npos)
        << terminal.screen().substr(mark);
    ASSERT_TRUE(terminal.type("0\r"));
    EXPECT_EQ(terminal.exitStatus(), 0);
    EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt"), c.added + before);
  }
}

// What the program says on standard error, at a console after chcp 437:
// in Chinese, whether standard output is the console too (its texts are
// then UTF-8) or a file (they are then in the OEM code page's encoding).
TEST_IN_MODES(only(RunMode::kWindows), Terminal, WineConsoleShowsStandardErrorInChineseWhereverOutputGoes) {
  if (const std::string missing = wineTerminalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const struct {
    const char* what;
    const char* rest;  // after the program on cmd's command line
  } cases[] = {{"output on the console", " --bogus"}, {"output to a file", " --bogus >out.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDirectory directory({.enter = false});
    ASSERT_FALSE(directory.path().empty());
    TerminalSession terminal(directory.path(), RunMode::kWindows, "437", c.rest);
    ASSERT_TRUE(terminal.started());
    EXPECT_NE(terminal.waitFor("gradebook: 无法识别的参数“--bogus” / unknown argument '--bogus'", 0),
              std::string::npos)
        << terminal.screen();
    EXPECT_EQ(terminal.exitStatus(), 2);
    // Nothing was said on standard output, which was the file or nothing.
    const std::vector<std::string> files = directoryEntries(directory.path());
    EXPECT_EQ(files, std::string_view(c.rest).ends_with("out.txt") ? std::vector<std::string>{"out.txt"}
                                                                   : std::vector<std::string>{});
    if (!files.empty()) {
      EXPECT_EQ(readWholeFile(directory.path() / "out.txt"), "");
    }
  }
}

// The standard streams that are not Wine's console, each in the code page
// of its own direction, whichever others are redirected: input in the
// console's input code page, output and standard error in its output code
// page (936 is GBK; 65001 UTF-8, and so is 437, which has no Chinese). A
// line of the data file that cannot be read makes two lines on standard
// error. The record, 1001 张三 男, comes from in.txt in the input code page,
// or is typed at the console, and is stored in GBK whatever the pages. A
// file of standard error is typed back in the same console, where it shows
// in Chinese. Without a console, the OEM code page takes both places.
TEST_IN_MODES(only(RunMode::kWindows), Terminal,
              WineConsoleRedirectedStreamsEachTakeTheCodePageOfTheirDirection) {
  if (const std::string missing = wineTerminalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  enum Stream { kConsole, kGbk, kUtf8 };  // the console, or a file in this encoding
  const struct {
    const char* pages;  // "<input>/<output>", or one for chcp
    Stream in, out, err;
  } cases[] = {
      {"65001/65001", kUtf8, kUtf8, kConsole},
      {"936/65001", kGbk, kUtf8, kConsole},
      {"65001/936", kUtf8, kGbk, kGbk},
      {"437/437", kUtf8, kUtf8, kUtf8},
      {"936", kGbk, kGbk, kGbk},
      {"936", kConsole, kConsole, kGbk},
      {"936/65001", kConsole, kConsole, kUtf8},
      {"65001/936", kUtf8, kConsole, kConsole},
      {"936/65001", kConsole, kUtf8, kConsole},
  };
  const auto bytes = [](std::string_view utf8, Stream stream) {
    return withCrLf(typed(utf8, stream == kGbk ? RunMode::kGbk : RunMode::kUtf8));
  };
  const std::string answers = "1 1001 张三 男 90 85 77 0";
  const std::string transcript = menu() + "请输入新增学生相关信息\n学号:姓名：性别:语文:数学:英语:" + cont();
  const std::string skipped = "studentInfo.txt 第 1 行的记录无法完整读取，已跳过。";
  const std::string warnings = skipped + "\n已把原来的 studentInfo.txt 备份为 studentInfo.txt.bak。\n";
  for (const auto& c : cases) {
    std::string rest;
    if (c.in != kConsole) rest += " <in.txt";
    if (c.out != kConsole) rest += " >out.txt";
    if (c.err != kConsole) rest += " 2>err.txt";
    // Typed back only after chcp: Wine's type reads a file in the console's
    // input code page, where Windows shows its bytes in the output one.
    const bool typeBack = c.err != kConsole && std::string_view(c.pages).find('/') == std::string_view::npos;
    if (typeBack) rest += " & type err.txt";
    SCOPED_TRACE(std::string(c.pages) + rest);
    const ScratchDirectory directory({.enter = false});
    ASSERT_FALSE(directory.path().empty());
    ASSERT_TRUE(writeWholeFile(directory.path() / "studentInfo.txt", "1000 Li\r\n"));
    if (c.in != kConsole) {
      ASSERT_TRUE(writeWholeFile(directory.path() / "in.txt", bytes(answers + "\n", c.in)));
    }
    TerminalSession terminal(directory.path(), RunMode::kWindows, c.pages, rest);
    ASSERT_TRUE(terminal.started());
    // The program, once it runs, backs up the damaged file first.
    terminal.ranWhen([&] { return fs::exists(directory.path() / "studentInfo.txt.bak"); });
    if (c.in == kConsole) {
      // Typed once the program has begun: its menu, or else its warning, is shown.
      ASSERT_NE(terminal.waitFor(c.out == kConsole ? "**请输入对应数字(0-5)***" : skipped, 0),
                std::string::npos)
          << terminal.screen();
      ASSERT_TRUE(terminal.type(answers + "\r"));
    }
    EXPECT_EQ(terminal.exitStatus(), 0) << terminal.screen();
    // On the console, and typed back from a file, in Chinese.
    if (c.out == kConsole) {
      EXPECT_NE(terminal.screen().find("是否继续操作！！！！(yse:1/no:0)(1/0)"), std::string::npos)
          << terminal.screen();
    }
    if (c.err == kConsole || typeBack) {
      EXPECT_NE(terminal.screen().find(skipped), std::string::npos) << terminal.screen();
    }
    // The files, byte for byte.
    EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt"),
              bytes("1001 张三 男 90 85 77 252\n", kGbk));
    EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt.bak"), "1000 Li\r\n");
    const std::optional<std::string> none;
    EXPECT_EQ(readWholeFile(directory.path() / "out.txt"),
              c.out == kConsole ? none : bytes(transcript, c.out));
    EXPECT_EQ(readWholeFile(directory.path() / "err.txt"), c.err == kConsole ? none : bytes(warnings, c.err));
  }
  // And with no console at all, all three streams on pipes from this
  // system: the OEM code page, which Wine takes from the locale (936 in
  // zh_CN.GBK).
  const RunResult run = runProgram({.dataFile = "1000 Li\r\n", .input = bytes(answers + "\n", kGbk)});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.dataFile, bytes("1001 张三 男 90 85 77 252\n", kGbk));
  EXPECT_EQ(run.backupFile, "1000 Li\r\n");
  EXPECT_EQ(run.out, bytes(transcript, kGbk));
  EXPECT_EQ(run.err, bytes(warnings, kGbk));
}

// A second copy started on the same data file says so and, the only
// program of its console, whose window would close as it ends, waits for
// Enter first.
TEST_IN_MODES(only(RunMode::kWindows), Terminal, WineConsoleWaitsForEnterBeforeASecondCopyOnTheSameFileEnds) {
  if (const std::string missing = wineTerminalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const ScratchDirectory directory({.enter = false});
  ASSERT_FALSE(directory.path().empty());
  TerminalSession first(directory.path(), RunMode::kWindows);
  ASSERT_TRUE(first.started());
  ASSERT_NE(first.waitFor("**请输入对应数字(0-5)***", 0), std::string::npos) << first.screen();

  TerminalSession second(directory.path(), RunMode::kWindows);
  ASSERT_TRUE(second.started());
  ASSERT_NE(second.waitFor("studentInfo.txt 正被另一个正在运行的 gradebook 使用。", 0), std::string::npos)
      << second.screen();
  EXPECT_TRUE(second.stillRunningAfter(500)) << "it did not wait";
  ASSERT_TRUE(second.type("\r"));
  EXPECT_EQ(second.exitStatus(), 1);

  ASSERT_TRUE(first.type("0\r"));
  EXPECT_EQ(first.exitStatus(), 0);
}

// A refusal, in a window of its own (the only program of its console, as
// when a wrong file is dropped on the program): its two lines stay until
// Enter is pressed.
TEST_IN_MODES(only(RunMode::kWindows), Terminal, WineConsoleWaitsForEnterAfterARefusalInAWindowOfItsOwn) {
  if (const std::string missing = wineTerminalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const ScratchDirectory directory({.enter = false});
  ASSERT_FALSE(directory.path().empty());
  TerminalSession terminal(directory.path(), RunMode::kWindows, {}, {}, {"--bogus"});
  ASSERT_TRUE(terminal.started());
  ASSERT_NE(terminal.waitFor("请用 gradebook --help 查看用法 / Try 'gradebook --help'", 0), std::string::npos)
      << terminal.screen();
  EXPECT_NE(terminal.screen().find("gradebook: 无法识别的参数“--bogus” / unknown argument '--bogus'"),
            std::string::npos)
      << terminal.screen();
  EXPECT_TRUE(terminal.stillRunningAfter(500)) << "it did not wait";
  ASSERT_TRUE(terminal.type("\r"));
  EXPECT_EQ(terminal.exitStatus(), 2);
  EXPECT_TRUE(directoryEntries(directory.path()).empty());
}

// Ctrl+C in a window of its own, after a change that could not be saved
// (a folder in the data file's place): the run ends and counts the change,
// and waits for Enter so that its lines stay; the event that ended the run
// does not end that wait too. (Under Wine, Enter then does not end the
// wait either: not tested here.)
TEST_IN_MODES(only(RunMode::kWindows), Terminal,
              WineConsoleWaitsForEnterAfterCtrlCEndsARunWithUnsavedChanges) {
  if (const std::string missing = wineTerminalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const ScratchDirectory directory({.enter = false});
  ASSERT_FALSE(directory.path().empty());
  ASSERT_TRUE(std::filesystem::create_directory(directory.path() / "studentInfo.txt"));
  TerminalSession terminal(directory.path(), RunMode::kWindows);
  ASSERT_TRUE(terminal.started());
  std::size_t at = terminal.waitFor("**请输入对应数字(0-5)***", 0);
  ASSERT_NE(at, std::string::npos) << terminal.screen();
  ASSERT_TRUE(terminal.type("1 1001 Alice F 90 85 77\r"));
  at = terminal.waitFor("是否继续操作", at + 1);
  ASSERT_NE(at, std::string::npos) << terminal.screen();
  ASSERT_TRUE(terminal.type("\x03"));
  ASSERT_NE(terminal.waitFor("本次运行有 1 处修改没有保存到", at + 1), std::string::npos)
      << terminal.screen();
  EXPECT_TRUE(terminal.stillRunningAfter(500)) << "it did not wait";
}

// A data file dropped on the program, in a folder whose name has a
// character that no Chinese code page holds (䶮 is outside GBK): the wide
// command line and the wide folder change keep it, and the menus run on
// that folder's records.
TEST_IN_MODES(only(RunMode::kWindows), Terminal, WineConsoleRunsOnADroppedDataFileInAnyFoldersName) {
  if (const std::string missing = wineTerminalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const ScratchDirectory scratch({.enter = false});
  ASSERT_FALSE(scratch.path().empty());
  // Wine names this system's files in the locale's encoding, UTF-8 here.
  const std::string classFolder = "王䶮的班";
  const fs::path start = scratch.path() / "start";
  const fs::path folder = scratch.path() / classFolder;
  fs::create_directory(start);
  fs::create_directory(folder);
  ASSERT_TRUE(writeWholeFile(folder / "studentInfo.txt", "1001 Alice F 90 85 77 252\r\n"));
  TerminalSession terminal(start, RunMode::kWindows, {}, {},
                           {winePath(fs::canonical(folder) / "studentInfo.txt")});
  ASSERT_TRUE(terminal.started());
  ASSERT_NE(terminal.waitFor("**请输入对应数字(0-5)***", 0), std::string::npos) << terminal.screen();
  ASSERT_TRUE(terminal.type("5\r"));
  ASSERT_NE(terminal.waitFor("Alice", 0), std::string::npos) << terminal.screen();
  ASSERT_TRUE(terminal.type("0\r"));
  EXPECT_EQ(terminal.exitStatus(), 0) << terminal.screen();
  // It ran there: its lock file is beside the data file, nothing where it started.
  EXPECT_EQ(directoryEntries(folder), (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
  EXPECT_TRUE(directoryEntries(start).empty());
}

}  // namespace
