// Runs the built gradebook program for the end-to-end tests: in a fresh
// temporary directory, with given bytes on standard input, collecting what it
// writes and what it leaves in the directory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Which program the tests run, and in which locale.
enum class RunMode {
  kUtf8,     ///< the program built here, in a UTF-8 locale (the default)
  kGbk,      ///< the program built here, in the zh_CN.GBK locale
  kWindows,  ///< the Windows program under Wine, in the zh_CN.GBK locale
};

/// Returns the mode that the environment variable GRADEBOOK_E2E_MODE names:
/// "gbk" or "windows"; anything else, or nothing, is UTF-8.
RunMode runMode();

/// A set of run modes: those an end-to-end test applies to.
using ModeSet = unsigned;

/// The set of the one mode `mode`.
constexpr ModeSet only(RunMode mode) { return 1U << static_cast<unsigned>(mode); }

/// The program built here, in either locale.
inline constexpr ModeSet kNativeModes = only(RunMode::kUtf8) | only(RunMode::kGbk);
/// The modes whose program speaks GBK.
inline constexpr ModeSet kGbkModes = only(RunMode::kGbk) | only(RunMode::kWindows);

/// Declares that the test `name` ("Suite.Test") applies in `modes` only.
/// Returns true, for a static initializer (see TEST_IN_MODES).
bool declareModes(const char* name, ModeSet modes);

/// The tests declared for modes other than `mode`, by their names: the
/// end-to-end tests' main leaves them out of that mode's list and run
/// (tests/mode_main.cpp), so no mode holds a test that does not apply to it.
std::vector<std::string> testsOutside(RunMode mode);

/// TEST(suite, name) for a test that applies in `modes` only. The mode of a
/// run is GRADEBOOK_E2E_MODE's (runMode); only a test program whose main is
/// tests/mode_main.cpp, as the end-to-end tests' is, leaves the others out.
#define TEST_IN_MODES(modes, suite, name)                                                               \
  [[maybe_unused]] const bool gradebook_modes_##suite##_##name = declareModes(#suite "." #name, modes); \
  TEST(suite, name)

/// TEST_F(fixture, name) for a test that applies in `modes` only.
#define TEST_F_IN_MODES(modes, fixture, name)                                                               \
  [[maybe_unused]] const bool gradebook_modes_##fixture##_##name = declareModes(#fixture "." #name, modes); \
  TEST_F(fixture, name)

/// Returns true when the program of `mode` speaks GBK.
bool gbkMode(RunMode mode = runMode());

/// Returns the UTF-8 text `utf8` (with "\n" line ends) as the program under
/// test shows it on standard output or error, or writes it in its data file:
/// in GBK in the GBK modes, and each line end as CR LF for Windows. Returns a
/// text that matches no output when `utf8` cannot be converted.
std::string shown(std::string_view utf8, RunMode mode = runMode());

/// Returns `text` with each "\n" as "\r\n", as the Windows program ends
/// the lines it writes to a pipe or a file, in any encoding.
std::string withCrLf(std::string_view text);

/// Returns the UTF-8 text `utf8` as a user of the program under test types
/// it, and as that user's data file holds it: in GBK in the GBK modes.
std::string typed(std::string_view utf8, RunMode mode = runMode());

/// A standard stream of a child left as the tests' own (see `ChildProcess`).
inline constexpr int kSameStream = -2;
/// A standard stream of a child on /dev/null (see `ChildProcess`).
inline constexpr int kNullStream = -1;

/// A process that a test starts: the program, or a tool that runs it (strace,
/// Wine, a shell).
struct ChildProcess {
  /// The command; its first word is the path of the file run.
  std::vector<std::string> command;
  /// Its environment; none: the tests' own.
  std::optional<std::vector<std::string>> environment{};
  /// Its working directory; empty: the tests' own.
  std::filesystem::path directory{};
  /// The descriptors of the tests that it gets as standard input, output and
  /// error, or kNullStream or kSameStream. Any other descriptor of the tests
  /// should be close-on-exec: the child keeps what is not.
  int in = kNullStream;
  int out = kNullStream;
  int err = kNullStream;
  /// Run in the child once its folder and streams are set, before the
  /// command: a terminal of its own, a user of its own. Async-signal-safe
  /// calls only; false ends the child with status 126.
  std::function<bool()> prepare{};
};

/// Starts `child` and returns its process id, or -1 when no process could be
/// made. The child ends with status 126 when its folder or streams cannot be
/// set, and 127 when the command cannot run. It starts with SIGPIPE's default
/// action, as from a shell, whatever the tests' own.
pid_t startChild(const ChildProcess& child);

/// strace, as the tests that run the program under it find it.
struct Tracer {
  /// Its path, when it is installed and may trace here; empty otherwise.
  std::string path;
  /// Why it cannot be used (not installed, or ptrace refused, as a container
  /// may); empty when it can.
  std::string whyNot;
};

/// Returns strace as this machine has it, looked for once.
const Tracer& tracer();

/// More input once the program has shown a text, and a signal after it.
struct LaterInput {
  /// Waits until standard output holds this text.
  std::string after;
  /// Then writes these bytes to standard input.
  std::string input{};
  /// And, `delay` after writing them, sends this signal to the program (0: none).
  int signal = 0;
  std::chrono::microseconds delay{0};
};

/// Where the program's standard output goes.
enum class OutputTo {
  kPipe,        ///< a pipe the test reads (the default)
  kFull,        ///< /dev/full, where every write fails with ENOSPC
  kClosed,      ///< nowhere: the descriptor is closed
  kBrokenPipe,  ///< a pipe whose reader has already closed it
};

/// How to run the program.
struct RunOptions {
  /// The bytes of "studentInfo.txt" before the run; none: no such file.
  std::optional<std::string> dataFile{};
  /// The bytes fed to standard input, which is closed after them.
  std::string input{};
  /// When set, the initial data file gets these permission bits.
  std::optional<unsigned> dataFileMode{};
  /// When true, "studentInfo.txt" is an empty directory instead of a file.
  bool dataFileIsDirectory = false;
  /// Which program to run, and how; `runMode()` when not set.
  std::optional<RunMode> mode{};
  /// When set, a shell starts the program after `ulimit -f` with this many
  /// 512-byte blocks, as a user's shell would limit the files it writes.
  std::optional<unsigned long> shellFileSizeBlocks{};
  /// When true, the program may not write to its directory: the directory
  /// is made read-only, and the program runs as `asNobody` says.
  bool directoryReadOnly = false;
  /// When true and the tests run as root, the program runs as the
  /// unprivileged user 65534 (group 65534), whom permissions bind.
  bool asNobody = false;
  /// When set, the user 65534 is also a member of this group.
  std::optional<unsigned> nobodyAlsoIn{};
  /// When set, the program runs in this directory, which the caller has
  /// prepared and which is left as the run leaves it; otherwise in a fresh
  /// one that is removed afterwards.
  std::optional<std::filesystem::path> directory{};
  /// When set, standard input stays open after `input` until the program
  /// ends, and this comes later.
  std::optional<LaterInput> later{};
  /// Where standard output goes.
  OutputTo output = OutputTo::kPipe;
  /// When true, standard input is closed instead of fed `input`.
  bool inputClosed = false;
  /// The arguments after the program's name.
  std::vector<std::string> arguments{};
  /// The locale the program runs in; empty: the mode's (see
  /// `programEnvironment`).
  std::string locale{};
  /// When set, this program, built for this system (an installed copy), is
  /// run instead of the mode's.
  std::optional<std::filesystem::path> program{};
  /// A command that starts the program, whose words come before the
  /// program's (strace and its options); empty: the program is run itself.
  std::vector<std::string> runUnder{};
  /// Variables set in the program's environment, each "NAME=VALUE", in
  /// place of any it has of that name.
  std::vector<std::string> environment{};
};

/// What a run gave.
struct RunResult {
  /// Empty when the run went as planned; otherwise what went wrong (no
  /// directory, no process, or no end within the time allowed).
  std::string failure;
  /// The exit status; -1 when the program did not end by exiting.
  int exitStatus = -1;
  /// The signal that ended the program, 0 when none did.
  int signal = 0;
  /// Everything written to standard output.
  std::string out;
  /// Everything written to standard error.
  std::string err;
  /// The bytes of "studentInfo.txt" afterwards; none when it is missing or
  /// not a regular file.
  std::optional<std::string> dataFile;
  /// The permission bits of "studentInfo.txt" afterwards, when it exists.
  std::optional<unsigned> dataFileMode;
  /// The bytes of "studentInfo.txt.bak" afterwards; none when it is missing.
  std::optional<std::string> backupFile;
  /// The bytes of "studentInfo.txt.deleted" afterwards; none when it is missing.
  std::optional<std::string> deletedFile;
  /// The names of everything left in the directory, sorted.
  std::vector<std::string> entries;
};

/// Runs the program of `options.mode` (or `runMode()`) as `options` say, in a fresh temporary
/// directory as its working directory, in that mode's locale, with standard
/// input, output and error on pipes. Kills it when it has not ended within
/// the time allowed (20 seconds; 60 under Wine) and says so in `failure`.
/// Removes the directory afterwards. A Windows run that Wine could not
/// start (its server had just ended) is made again, up to three times. When the environment variable
/// GRADEBOOK_TEST_VALGRIND names valgrind, the program built here runs under
/// its memcheck (as gradebook_memcheck, the program with the node pool's
/// marks for it), which makes the run end with status 99 (and its report on
/// standard error) on any invalid access or leak.
RunResult runProgram(const RunOptions& options);

/// Returns the environment in which the tests run the program of `mode`:
/// the test's own, in `locale` (by default the mode's: zh_CN.GBK or
/// C.UTF-8), with the Wine prefix of the build for the Windows program.
std::vector<std::string> programEnvironment(RunMode mode, std::string_view locale = {});

/// Returns the command that runs the program of `mode`: the program built
/// here, or Wine and the Windows program; empty when this build has none.
std::vector<std::string> programCommand(RunMode mode);

/// Returns true when a test may run the program as user 65534: the tests
/// run as root.
bool canRunAsNobody();

/// Returns why the program cannot be run as user 65534 here; empty when it
/// can, or when the tests do not run as root (the program then runs as the
/// tests' own user). That user runs a copy of the program made in the
/// temporary folder, so the build tree may be anywhere (a clone in /root);
/// this says so when no copy that user can start could be made.
std::string whyNobodyCannotRun();

/// The program running in a directory with its standard streams on pipes,
/// for tests that act while it runs: a second copy, a kill, a file changed
/// behind its back. Killed, if still running, when destroyed.
class LiveProgram {
 public:
  /// Starts the program of `mode` in `directory`, run by `wrapper` when
  /// given (a tool and its options, such as strace's, before the program).
  explicit LiveProgram(const std::filesystem::path& directory, RunMode mode = runMode(),
                       const std::vector<std::string>& wrapper = {});
  ~LiveProgram();
  LiveProgram(const LiveProgram&) = delete;
  LiveProgram& operator=(const LiveProgram&) = delete;

  /// True when the process was started.
  bool started() const { return pid_ > 0; }
  /// Reads standard output until it holds `text` (as `shown` gives it) past
  /// what earlier waits found; false when it did not come within the time
  /// allowed.
  bool waitForOutput(std::string_view text);
  /// Types `utf8` (as `typed` gives it).
  void type(std::string_view utf8);
  /// Sends `signal` to the program.
  void kill(int signal) const;
  /// Closes standard input and collects the rest of the run: its status,
  /// signal and both outputs (not the directory's contents).
  RunResult finish();

 private:
  void start();
  // Kills the program if it still runs and closes its streams.
  void stop();

  static constexpr int kRestarts = 2;
  RunMode mode_;
  std::filesystem::path directory_;
  std::vector<std::string> wrapper_;
  int restarts_ = 0;
  bool typed_ = false;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string seen_;
  std::size_t found_ = 0;
  bool ended_ = false;
};
