#include "program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "console/terminal.h"
#include "platform/system.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

// The limit covers one talkTo or one waitForOutput, not the life of a LiveProgram: each call
// starts a new one.
std::chrono::seconds timeLimit(RunMode mode) {
  return std::chrono::seconds(mode == RunMode::kWindows ? 60 : 20);
}

}  // namespace

// Works byte by byte, so "a\nb" becomes "a\r\nb", and a "\r\n" already there would become
// "\r\r\n".
std::string withCrLf(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') result.push_back('\r');
    result.push_back(c);
  }
  return result;
}

// The names come from the build as macros. One left empty means that this build cannot run the
// mode, and the empty command tells the callers so.
std::vector<std::string> programCommand(RunMode mode) {
  std::vector<std::string> command;
  if (mode == RunMode::kWindows) {
    command = {GRADEBOOK_WINE, GRADEBOOK_WINDOWS_EXE};
  } else {
    command = {GRADEBOOK_EXE};
  }
  if (command.front().empty() || command.back().empty()) return {};
  return command;
}

std::vector<std::string> programEnvironment(RunMode mode, std::string_view locale) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    // The locale and Wine settings of whoever runs the tests are dropped, so that the result
    // depends on the mode alone.
    if (entry.starts_with("LC_") || entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=") ||
        entry.starts_with("WINE")) {
      continue;
    }
    environment.emplace_back(entry);
  }
  if (locale.empty()) locale = gbkMode(mode) ? "zh_CN.GBK" : "C.UTF-8";
  // LC_ALL overrides LANG and the other LC_ variables, so this one entry settles the whole locale.
  environment.push_back("LC_ALL=" + std::string(locale));
  if (mode == RunMode::kWindows) {
    environment.emplace_back(std::string("WINEPREFIX=") + GRADEBOOK_WINE_PREFIX);
    // Wine's own diagnostics would otherwise mix with the program's standard error, which the
    // tests compare.
    environment.emplace_back("WINEDEBUG=-all");
    // An empty override disables these two libraries, which keeps Wine from offering to install
    // add-ons for them when it sets up a prefix.
    environment.emplace_back("WINEDLLOVERRIDES=mscoree,mshtml=");
  }
  return environment;
}

namespace {
constexpr const char* kDataFile = "studentInfo.txt";
constexpr const char* kBackupFile = "studentInfo.txt.bak";
constexpr const char* kDeletedFile = "studentInfo.txt.deleted";

// Without this a child would inherit the test's ends too. Holding the write end of its own
// standard input, it would never see the end of that input.
void setCloseOnExec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// A pipe whose two ends are closed in the program, apart from the one it
// gets as a standard stream.
bool openPipe(int (&ends)[2]) {
  if (::pipe(ends) != 0) return false;
  setCloseOnExec(ends[0]);
  setCloseOnExec(ends[1]);
  return true;
}

// Takes the descriptor by reference and marks it closed, so a second call does nothing and cannot
// close a number that has been reused since.
void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what `fd` has into `into`; closes it at its end.
void drain(int& fd, std::string& into) {
  // One read for each call, made after poll has reported the descriptor, so it does not block. An
  // interrupted read leaves the descriptor open for the next round; other errors count as its end.
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    closeIfOpen(fd);
  }
}

// True when the run drops from root to user 65534.
bool runsAsNobody(const RunOptions& options) {
  return (options.asNobody || options.directoryReadOnly) && ::geteuid() == 0;
}

// Becomes user 65534 (group 65534) in a child and reports whether that user
// may start `program`.
bool nobodyCanStart(const fs::path& program) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t groups[] = {65534};
    if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(::access(program.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program as user 65534 starts it. The build tree may lie where that
// user cannot go (a clone in /root, mode 700), so the program is copied,
// once in each test process, into a folder of its own in the temporary
// folder, which anyone may pass through but not list (mode 711), and which
// goes when the process ends.
class NobodysCopy {
 public:
  NobodysCopy() {
    if (scratch_.path().empty()) {
      problem_ = "no temporary folder could be made for user 65534's copy of the program";
      return;
    }
    const fs::path copy = scratch_.path() / fs::path(GRADEBOOK_EXE).filename();
    std::error_code error;
    fs::permissions(scratch_.path(), fs::perms(0711), error);
    if (!error) fs::copy_file(GRADEBOOK_EXE, copy, error);
    if (!error) fs::permissions(copy, fs::perms(0755), error);
    if (error) {
      problem_ =
          "could not copy the program to " + scratch_.path().string() + " for user 65534: " + error.message();
    } else if (!nobodyCanStart(copy)) {
      problem_ =
          "user 65534 cannot reach " + copy.string() + " (the temporary folder is closed to that user)";
    } else {
      program_ = copy;
    }
  }
  /// The copy; empty when none that user 65534 may start could be made.
  const fs::path& program() const { return program_; }
  /// Why there is no copy.
  const std::string& problem() const { return problem_; }

 private:
  ScratchDirectory scratch_{{.enter = false}};
  fs::path program_;
  std::string problem_;
};

const NobodysCopy& nobodysCopy() {
  static const NobodysCopy copy;
  return copy;
}

// The command that runs the program of `mode` as `options` say; empty when
// this build has no such program.
std::vector<std::string> runCommand(RunMode mode, const RunOptions& options) {
  std::vector<std::string> command =
      options.program ? std::vector<std::string>{options.program->string()} : programCommand(mode);
  if (command.empty()) return {};
  if (!options.program && mode != RunMode::kWindows && runsAsNobody(options)) {
    command.front() = nobodysCopy().program().string();
  }
  const char* valgrind = std::getenv("GRADEBOOK_TEST_VALGRIND");
  if (valgrind != nullptr && *valgrind != '\0' && mode != RunMode::kWindows) {
    // The same program with the node pool's marks for memcheck.
    const std::string memcheckProgram = GRADEBOOK_MEMCHECK_EXE;
    if (!options.program && command.front() == GRADEBOOK_EXE && !memcheckProgram.empty()) {
      command.front() = memcheckProgram;
    }
    // Records are left to the end of the process on purpose; they stay
    // reachable from the list, so only real leaks count.
    command.insert(command.begin(), {valgrind, "-q", "--error-exitcode=99", "--leak-check=full",
                                     "--show-leak-kinds=definite,indirect,possible",
                                     "--errors-for-leak-kinds=definite,indirect,possible"});
  }
  command.insert(command.end(), options.arguments.begin(), options.arguments.end());
  command.insert(command.begin(), options.runUnder.begin(), options.runUnder.end());
  if (options.shellFileSizeBlocks) {
    command.insert(command.begin(),
                   {"/bin/sh", "-c",
                    "ulimit -f " + std::to_string(*options.shellFileSizeBlocks) + " && exec \"$@\"", "sh"});
  }
  return command;
}

// Starts the command in `directory` with its standard streams on new pipes,
// whose other ends it sets. Returns the process, or -1.
pid_t startProgram(const fs::path& directory, std::vector<std::string> command, RunMode mode,
                   const RunOptions& options, int& toProgram, int& fromOut, int& fromErr) {
  int in[2];
  int out[2];
  int err[2];
  if (!openPipe(in) || !openPipe(out) || !openPipe(err)) return -1;
  // Where standard output goes, made before the fork: a full device, or a
  // pipe whose reader is gone.
  int output = out[1];
  int spare = -1;
  if (options.output == OutputTo::kFull) {
    spare = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    output = spare;
  } else if (options.output == OutputTo::kBrokenPipe) {
    int ends[2];
    if (openPipe(ends)) {
      ::close(ends[0]);
      spare = ends[1];
    }
    output = spare;
  } else if (options.output == OutputTo::kClosed) {
    output = kSameStream;  // closed by `prepare`
  }
  const bool ready = output >= 0 || output == kSameStream;
  const bool asNobody = runsAsNobody(options);
  const gid_t group = static_cast<gid_t>(options.nobodyAlsoIn.value_or(65534));
  std::vector<std::string> environment = programEnvironment(mode, options.locale);
  for (const std::string& variable : options.environment) {
    const std::string name = variable.substr(0, variable.find('=') + 1);
    std::erase_if(environment, [&name](const std::string& entry) { return entry.starts_with(name); });
    environment.push_back(variable);
  }
  const pid_t pid = !ready ? -1
                           : startChild({.command = std::move(command),
                                         .environment = std::move(environment),
                                         .directory = directory,
                                         .in = in[0],
                                         .out = output,
                                         .err = err[1],
                                         .prepare = [&options, asNobody, group] {
                                           if (options.output == OutputTo::kClosed) ::close(STDOUT_FILENO);
                                           if (options.inputClosed) ::close(STDIN_FILENO);
                                           if (!asNobody) return true;
                                           const gid_t groups[] = {group};
                                           return ::setgroups(1, groups) == 0 && ::setgid(65534) == 0 &&
                                                  ::setuid(65534) == 0;
                                         }});
  closeIfOpen(spare);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  toProgram = in[1];
  fromOut = out[0];
  fromErr = err[0];
  if (pid < 0) {
    closeIfOpen(toProgram);
    closeIfOpen(fromOut);
    closeIfOpen(fromErr);
  }
  return pid;
}

// Feeds `options.input` (and `options.later`) to the program and collects
// its output until both output pipes are closed and it has ended, or until
// the time is up.
void talkTo(pid_t pid, int toProgram, int fromOut, int fromErr, const RunOptions& options,
            std::chrono::seconds timeLimit, RunResult& result) {
  using Clock = std::chrono::steady_clock;
  // A fixed point in time, so a program that keeps writing cannot stretch the limit.
  const auto deadline = Clock::now() + timeLimit;
  std::string input = options.input;
  std::size_t written = 0;
  // With later input the pipe stays open even when all is written, so the program waits for more
  // instead of seeing the end of its input.
  const bool keepOpen = options.later.has_value();
  bool laterGiven = false;
  bool signalDue = false;  // a signal is to be sent at `signalAt`
  Clock::time_point signalAt = Clock::now();
  if (input.empty() && !keepOpen) closeIfOpen(toProgram);
  // A blocking write of a long input could hang for ever: the program, stuck on a full output pipe
  // that nobody drains, would stop reading.
  if (toProgram >= 0) ::fcntl(toProgram, F_SETFL, ::fcntl(toProgram, F_GETFL) | O_NONBLOCK);

  int status = 0;
  bool ended = false;
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A program killed here has both failure and signal set, as its status is still evaluated
    // below.
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.failure = "the program did not end within " + std::to_string(timeLimit.count()) + " seconds";
      break;
    }
    if (signalDue && Clock::now() >= signalAt) {
      ::kill(pid, options.later->signal);
      signalDue = false;
    }
    // poll skips negative descriptors. Asking for POLLOUT with nothing left to write would make it
    // return at once, over and over.
    const int writeTo = written < input.size() ? toProgram : -1;
    pollfd fds[3] = {{writeTo, POLLOUT, 0}, {fromOut, POLLIN, 0}, {fromErr, POLLIN, 0}};
    const bool pipesOpen = writeTo >= 0 || fromOut >= 0 || fromErr >= 0;
    // Once every pipe is closed, look for the program's end every few milliseconds.
    long long wait = pipesOpen ? std::min<long long>(left.count(), 1000) : 5;
    if (signalDue) {
      const auto untilSignal = std::chrono::duration_cast<std::chrono::milliseconds>(signalAt - Clock::now());
      // Cuts the wait short for a signal: if it is due in 3 ms, poll waits 3 ms and not up to
      // 1000.
      wait = std::max<long long>(0, std::min<long long>(wait, untilSignal.count()));
    }
    if (::poll(fds, 3, static_cast<int>(wait)) < 0 && errno != EINTR) {
      result.failure = std::string("poll failed: ") + std::strerror(errno);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    // POLLERR counts as ready too: when the reader is gone, the write must be tried to fail and so
    // close the pipe.
    if (writeTo >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = ::write(toProgram, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // EPIPE: the program has stopped reading; the rest of the input is not wanted.
      if ((written == input.size() && !keepOpen) || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        closeIfOpen(toProgram);
      }
    }
    if (fromOut >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0) drain(fromOut, result.out);
    // Searches all output so far, since the awaited text may arrive split over several reads.
    if (keepOpen && !laterGiven && result.out.find(options.later->after) != std::string::npos) {
      laterGiven = true;
      // Makes input longer than written again, so writing resumes: with 10 of 10 bytes written and
      // 3 added, the next round sends from byte 10.
      input += options.later->input;
      signalDue = options.later->signal != 0;
      signalAt = Clock::now() + options.later->delay;
    }
    if (fromErr >= 0 && (fds[2].revents & (POLLIN | POLLERR | POLLHUP)) != 0) drain(fromErr, result.err);
    // Asked only once both outputs have ended, so nothing the program wrote is lost. WNOHANG keeps
    // the time limit working for a program that closes its streams and runs on.
    if (fromOut < 0 && fromErr < 0) ended = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  closeIfOpen(toProgram);
  closeIfOpen(fromOut);
  closeIfOpen(fromErr);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// What the run left in `directory`.
void collect(const fs::path& directory, RunResult& result) {
  result.entries = directoryEntries(directory);
  result.dataFile = readWholeFile(directory / kDataFile);
  result.backupFile = readWholeFile(directory / kBackupFile);
  result.deletedFile = readWholeFile(directory / kDeletedFile);
  std::error_code error;
  const fs::file_status status = fs::status(directory / kDataFile, error);
  if (!error && fs::exists(status)) result.dataFileMode = static_cast<unsigned>(status.permissions());
}

}  // namespace

namespace {

// Pointers to the strings of `words`, ending in a null pointer, for execve.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
  // The pointers lead into the strings of words, which must therefore stay alive and unchanged
  // until execve.
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t startChild(const ChildProcess& child) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> command = child.command;
  std::vector<std::string> environment = child.environment.value_or(std::vector<std::string>{});
  const std::vector<char*> argv = pointersTo(command);
  const std::vector<char*> envp = pointersTo(environment);
  if (command.empty()) return -1;
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: async-signal-safe calls only, until the command runs.
  if (!child.directory.empty() && ::chdir(child.directory.c_str()) != 0) ::_exit(126);
  const int streams[] = {child.in, child.out, child.err};
  for (int target = 0; target < 3; ++target) {
    int fd = streams[target];
    if (fd == kSameStream) continue;
    if (fd == kNullStream) fd = ::open("/dev/null", O_RDWR);
    if (fd < 0 || ::dup2(fd, target) < 0) ::_exit(126);
  }
  std::signal(SIGPIPE, SIG_DFL);
  if (child.prepare && !child.prepare()) ::_exit(126);
  if (child.environment) {
    ::execve(argv[0], argv.data(), envp.data());
  } else {
    ::execv(argv[0], argv.data());
  }
  ::_exit(127);
}

RunMode runMode() {
  // The environment is read at the first call only. An unset or unknown value means UTF-8.
  static const RunMode mode = [] {
    const char* name = std::getenv("GRADEBOOK_E2E_MODE");
    const std::string_view value = name == nullptr ? "" : name;
    if (value == "gbk") return RunMode::kGbk;
    if (value == "windows") return RunMode::kWindows;
    return RunMode::kUtf8;
  }();
  return mode;
}

namespace {

// Each declared test's name and modes, filled before main.
std::vector<std::pair<std::string, ModeSet>>& declaredModes() {
  static std::vector<std::pair<std::string, ModeSet>> declared;
  return declared;
}

}  // namespace

bool declareModes(const char* name, ModeSet modes) {
  declaredModes().emplace_back(name, modes);
  return true;
}

std::vector<std::string> testsOutside(RunMode mode) {
  std::vector<std::string> names;
  for (const auto& [name, modes] : declaredModes()) {
    if ((modes & only(mode)) == 0) names.push_back(name);
  }
  return names;
}

// The Windows program counts as GBK as well.
bool gbkMode(RunMode mode) { return mode != RunMode::kUtf8; }

std::string typed(std::string_view utf8, RunMode mode) {
  if (!gbkMode(mode)) return std::string(utf8);
  // Text that GBK lacks turns into a readable note, so a failing comparison shows the cause.
  return systemTerminal()
      .convertFromUtf8(utf8, TextEncoding::kGbk)
      .value_or("(not convertible to GBK: " + std::string(utf8) + ")");
}

std::string shown(std::string_view utf8, RunMode mode) {
  // Converting first is fine because no byte of a two-byte GBK character equals "\n", so withCrLf
  // cannot split one.
  const std::string text = typed(utf8, mode);
  return mode == RunMode::kWindows ? withCrLf(text) : text;
}

namespace {

RunResult runOnce(const RunOptions& options) {
  RunResult result;
  // Writing to a program that has stopped reading must fail, not end the tests.
  std::signal(SIGPIPE, SIG_IGN);

  const ScratchDirectory scratch({.enter = false});
  const fs::path directory = options.directory.value_or(scratch.path());
  if (directory.empty()) {
    result.failure = "no temporary directory";
    return result;
  }
  const fs::path dataFile = directory / kDataFile;
  std::error_code error;
  if (options.dataFileIsDirectory) {
    fs::create_directory(dataFile, error);
  } else if (options.dataFile) {
    if (!writeWholeFile(dataFile, *options.dataFile)) error = std::make_error_code(std::errc::io_error);
    if (!error && options.dataFileMode) {
      fs::permissions(dataFile, static_cast<fs::perms>(*options.dataFileMode), error);
    }
  }
  if (error) {
    result.failure = "could not prepare the data file: " + error.message();
    return result;
  }

  if (options.directoryReadOnly) fs::permissions(directory, fs::perms(0555), error);
  if (error) {
    result.failure = "could not make the directory read-only: " + error.message();
    return result;
  }

  // Everything the child needs is made before it is forked.
  const RunMode mode = options.mode.value_or(runMode());
  if (runsAsNobody(options) && mode != RunMode::kWindows && !options.program &&
      !whyNobodyCannotRun().empty()) {
    result.failure = whyNobodyCannotRun();
    return result;
  }
  std::vector<std::string> command = runCommand(mode, options);
  if (command.empty()) {
    result.failure = "this build has no Windows program or no Wine to run it";
    return result;
  }
  int in = -1;
  int out = -1;
  int err = -1;
  const pid_t pid = startProgram(directory, std::move(command), mode, options, in, out, err);
  if (pid < 0) {
    result.failure = std::string("could not start the program: ") + std::strerror(errno);
    return result;
  }
  talkTo(pid, in, out, err, options, timeLimit(mode), result);
  collect(directory, result);
  if (options.directoryReadOnly) fs::permissions(directory, fs::perms::owner_all, error);
  return result;
}

}  // namespace

RunResult runProgram(const RunOptions& options) {
  // Wine's server ends a few seconds after its last client, and a program
  // started in that moment never runs: it only says "wine client error" on
  // standard error, or, on a busy machine, ends with status 1 having said
  // nothing at all (the program itself writes its menu, or a line on
  // standard error, before any other end). Such a run is made again, in a
  // fresh directory.
  constexpr int kAttempts = 3;
  RunResult result;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    result = runOnce(options);
    const bool silent =
        result.out.empty() &&
        (result.err.empty() ? result.exitStatus == 1 : result.err.starts_with("wine client error"));
    const bool wineLostItsServer = options.mode.value_or(runMode()) == RunMode::kWindows && silent;
    if (!wineLostItsServer) break;
  }
  return result;
}

// Changing the user takes root. becomeProgram skips the change silently otherwise, so a test that
// depends on it has to ask here first.
bool canRunAsNobody() { return ::geteuid() == 0; }

std::string whyNobodyCannotRun() { return ::geteuid() == 0 ? nobodysCopy().problem() : std::string(); }

const Tracer& tracer() {
  static const Tracer found = [] {
    Tracer t;
    for (const char* candidate : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
      if (::access(candidate, X_OK) == 0) t.path = candidate;
      if (!t.path.empty()) break;
    }
    if (t.path.empty()) {
      t.whyNot = "strace is not installed (Debian: strace)";
      return t;
    }
    const std::string probe = t.path + " -qq -o /dev/null /bin/true >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) t.whyNot = "strace cannot trace here (ptrace is not allowed)";
    return t;
  }();
  return found;
}

LiveProgram::LiveProgram(const fs::path& directory, RunMode mode, const std::vector<std::string>& wrapper)
    : mode_(mode), directory_(directory), wrapper_(wrapper) {
  std::signal(SIGPIPE, SIG_IGN);
  start();
}

LiveProgram::~LiveProgram() { stop(); }

void LiveProgram::start() {
  RunOptions options;
  options.runUnder = wrapper_;
  std::vector<std::string> command = runCommand(mode_, options);
  if (command.empty()) return;
  pid_ = startProgram(directory_, std::move(command), mode_, options, in_, out_, err_);
}

void LiveProgram::stop() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  closeIfOpen(in_);
  closeIfOpen(out_);
  closeIfOpen(err_);
}

bool LiveProgram::waitForOutput(std::string_view text) {
  const std::string wanted = shown(text, mode_);
  const auto deadline = std::chrono::steady_clock::now() + timeLimit(mode_);
  for (;;) {
    const std::size_t at = seen_.find(wanted, found_);
    if (at != std::string::npos) {
      found_ = at + wanted.size();
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Wine, on a busy machine, now and then ends a program it was to start
    // without having run it, saying nothing on standard output (as
    // runProgram's runs). Before anything is typed, such a program is
    // started again.
    if (out_ < 0 && mode_ == RunMode::kWindows && !typed_ && seen_.empty() && restarts_ < kRestarts) {
      ++restarts_;
      stop();
      start();
      continue;
    }
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd fd{out_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) > 0) drain(out_, seen_);
  }
}

void LiveProgram::type(std::string_view utf8) {
  typed_ = true;
  const std::string bytes = typed(utf8, mode_);
  if (in_ >= 0 && ::write(in_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    closeIfOpen(in_);
}

void LiveProgram::kill(int signal) const {
  // The check matters: kill with 0 signals the test's whole process group, and with -1 every
  // process it may signal.
  if (pid_ > 0) ::kill(pid_, signal);
}

RunResult LiveProgram::finish() {
  RunResult result;
  if (pid_ <= 0) {
    result.failure = "the program did not start";
    return result;
  }
  // talkTo appends to out, so the output already read by waitForOutput goes in first.
  result.out = seen_;
  talkTo(pid_, in_, out_, err_, RunOptions{}, timeLimit(mode_), result);
  // talkTo got copies of the descriptors, so these members still hold the old numbers, which the
  // destructor would close again.
  in_ = out_ = err_ = -1;  // closed by talkTo
  ended_ = true;
  return result;
}
