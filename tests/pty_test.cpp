// The program on a real pseudo-terminal: its prompts must be on the screen
// before it waits for an answer, and each screen must start on a cleared
// terminal. Every read is bounded by a timeout, so a program that waits
// without showing its prompt fails the test instead of hanging it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "toolkit.h"

namespace {

constexpr std::string_view kClear = "\033[H\033[2J";
constexpr std::chrono::seconds kWaitLimit{10};

// The program running on the slave side of a pseudo-terminal, in a
// directory of its own; the test holds the master side.
class TerminalSession {
 public:
  /// Starts the program built here, in the test's own environment; or, for
  /// `RunMode::kWindows`, the Windows program under Wine, whose console then
  /// runs on the terminal, in a zh_CN.UTF-8 locale so that Wine shows its
  /// GBK as UTF-8 there.
  explicit TerminalSession(const std::string& directory, RunMode mode = RunMode::kUtf8)
      : waitLimit_(mode == RunMode::kWindows ? std::chrono::seconds(60) : kWaitLimit) {
    std::vector<std::string> command = programCommand(mode);
    std::vector<std::string> environment;
    if (mode == RunMode::kWindows) environment = programEnvironment(mode, "zh_CN.UTF-8");
    if (command.empty()) return;
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* slaveName = ::ptsname(master_);
    if (slaveName == nullptr) return;
    const std::string slave = slaveName;
    pid_ = ::fork();
    if (pid_ == 0) {
      // The child: a session of its own, with the terminal as its controlling
      // terminal and as all three standard streams.
      ::close(master_);
      if (::setsid() < 0) ::_exit(126);
      const int fd = ::open(slave.c_str(), O_RDWR);
      if (fd < 0 || ::dup2(fd, 0) < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
      if (fd > 2) ::close(fd);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      // Wine's console reads the terminal raw, keys as typed, but only from
      // its first read on; raw from the start, no key is taken by the
      // terminal's own line editing before that. Ctrl+C still reaches Wine
      // as SIGINT, which it makes the console's Ctrl+C event; Ctrl+Z is a
      // key, not a suspension.
      termios modes{};
      if (!environment.empty() && ::tcgetattr(0, &modes) == 0) {
        ::cfmakeraw(&modes);
        modes.c_lflag |= ISIG;
        modes.c_cc[VSUSP] = _POSIX_VDISABLE;
        ::tcsetattr(0, TCSANOW, &modes);
      }
      if (environment.empty()) {
        ::execv(argv[0], argv.data());
      } else {
        ::execve(argv[0], argv.data(), envp.data());
      }
      ::_exit(127);
    }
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

  /// Everything the terminal showed so far (the echo of typed answers included).
  const std::string& screen() const { return screen_; }

  /// Reads until `text` appears at or after `from` in the screen's bytes.
  /// Returns where it starts, or npos when it did not come in time.
  std::size_t waitFor(std::string_view text, std::size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + waitLimit_;
    for (;;) {
      const std::size_t at = screen_.find(text, from);
      if (at != std::string::npos) return at;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return std::string::npos;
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
    return ::write(master_, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
  }

  /// Waits for the program to end, reading what it still shows. Returns its
  /// exit status, or -1 when it did not exit in time or not by exiting.
  int exitStatus() {
    const auto deadline = std::chrono::steady_clock::now() + waitLimit_;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      readSome(10);
    }
    return -1;
  }

 private:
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
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string screen_;
};

TEST(Terminal, EachPromptIsShownBeforeTheProgramWaitsForItsAnswer) {
  if (runMode() != RunMode::kUtf8) GTEST_SKIP() << "the terminal is tested with the program built here";
  const ScratchDirectory directory({.enter = false, .captureEvents = false});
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

TEST(Terminal, ScreensStartOnAClearedTerminalAndTheMenuDoesNot) {
  if (runMode() != RunMode::kUtf8) GTEST_SKIP() << "the terminal is tested with the program built here";
  const ScratchDirectory directory({.enter = false, .captureEvents = false});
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

// Each way a user at the terminal can end the run in the modify dialogue,
// one pass completed and the next one asking which field: the pass is
// saved, and the terminal is left on a fresh line.
TEST(Terminal, EndingInTheModifyDialogueSavesTheCompletedPass) {
  if (runMode() != RunMode::kUtf8) GTEST_SKIP() << "the terminal is tested with the program built here";
  enum class End { kCtrlC, kCtrlD, kHangUp };
  // A hang-up sends the program SIGHUP, as its terminal's controlling process.
  const struct {
    End end;
    int status;
  } cases[] = {{End::kCtrlC, 128 + SIGINT}, {End::kCtrlD, 0}, {End::kHangUp, 128 + SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    const ScratchDirectory directory({.enter = false, .captureEvents = false});
    ASSERT_FALSE(directory.path().empty());
    ASSERT_TRUE(writeWholeFile(directory.path() / "studentInfo.txt", "1001 Alice F 90 85 77 252\n"));
    TerminalSession terminal(directory.path());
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
      EXPECT_GT(terminal.screen().size(), mark) << "the line at the prompt was not ended";
      EXPECT_TRUE(terminal.screen().ends_with("\n")) << terminal.screen().substr(mark);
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
TEST(Terminal, WineConsoleEndingInTheModifyDialogueSavesTheCompletedPass) {
  if (runMode() != RunMode::kWindows) GTEST_SKIP() << "needs the Windows program";
  if (!std::setlocale(LC_ALL, "zh_CN.UTF-8")) {
    GTEST_SKIP() << "no zh_CN.UTF-8 locale (localedef -i zh_CN -f UTF-8 zh_CN.UTF-8)";
  }
  std::setlocale(LC_ALL, "C");
  const struct {
    const char* name;
    const char* keys;
    int status;
  } cases[] = {{"Ctrl+C", "\x03", 0x3A}, {"Ctrl+Z, Enter", "\x1a\r", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDirectory directory({.enter = false, .captureEvents = false});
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

}  // namespace
