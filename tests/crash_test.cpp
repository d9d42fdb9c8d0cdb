// Crash consistency: the built program works on a data file of 100,000
// records and is killed with SIGKILL at random moments while it makes a
// change (a fixed seed, a bounded number of kills, half of them aimed at the
// time its save takes), and then at two moments that no timing picks: at
// the save's rename, under strace, and once the change has been saved.
// After every kill the data file must load whole and
// hold exactly the records from before the change or from after it;
// anything else left in the directory must be a temporary file of a save
// ("studentInfo.txt.tmp-*"), which no later run takes for the data file, or
// the file of deleted records, which holds every record whose delete was
// saved.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "program_runner.h"
#include "records/data_file.h"
#include "screen_texts.h"
#include "toolkit.h"

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;  // data-file lines, in list order

std::string readAll(const std::filesystem::path& path) { return readWholeFile(path).value_or("<missing>"); }

std::string recordLine(std::int32_t id, const std::string& name, const std::string& sex, std::int32_t chinese,
                       std::int32_t math, std::int32_t english, std::int32_t total) {
  return dataLine({id, name, sex, chinese, math, english, total});
}

// One change: what is typed for it and the data file's lines after it;
// for a delete, the line of the record deleted.
struct Change {
  std::string typed;
  Lines after;
  std::string deleted{};
};

// A started program, the write end of its standard input and, when asked
// for, the read end of its standard output.
struct Running {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
};

// How a run is started and watched.
struct StartOptions {
  /// Under strace, which kills the program with SIGKILL as it enters its
  /// first rename, the call failed as well so that the rename is not made
  /// whichever of the two the system sees first: ended in the middle of a
  /// save, after its new file is written and flushed.
  bool killAtRename = false;
  /// Standard output on a pipe, `Running::output`; otherwise dropped.
  bool watchOutput = false;
};

// Starts the program in `directory` with `input` on standard input, which
// stays open: after the change it waits at the continue question. Standard
// error goes to the file `errors`.
Running start(const std::filesystem::path& directory, const std::string& input,
              const std::filesystem::path& errors, StartOptions options = {}) {
  Running running;
  std::vector<std::string> command = {GRADEBOOK_EXE};
  if (options.killAtRename) {
    const char* const renames = "rename,renameat,renameat2";
    command.insert(command.begin(),
                   {tracer().path, "-qq", "-o", "/dev/null", "-e", std::string("trace=") + renames, "-e",
                    std::string("inject=") + renames + ":signal=KILL:error=EIO:when=1"});
  }
  int in[2];
  int out[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0 || (options.watchOutput && ::pipe2(out, O_CLOEXEC) != 0)) return running;
  const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // In a UTF-8 locale whatever the tests' own, so that its output is the
  // text watched for.
  running.pid = err < 0 ? -1
                        : startChild({.command = std::move(command),
                                      .environment = programEnvironment(RunMode::kUtf8),
                                      .directory = directory,
                                      .in = in[0],
                                      .out = options.watchOutput ? out[1] : kNullStream,
                                      .err = err});
  if (err >= 0) ::close(err);
  ::close(in[0]);
  running.input = in[1];
  if (options.watchOutput) {
    ::close(out[1]);
    running.output = out[0];
  }
  // The input is far smaller than a pipe holds, so this does not block.
  if (running.pid > 0 && ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ::kill(running.pid, SIGKILL);
  }
  return running;
}

// Reads the program's standard output until it shows `text`. Returns false
// when the output ends first, or nothing has come for a minute.
bool waitForOutput(const Running& running, const std::string& text) {
  std::string seen;
  while (seen.find(text) == std::string::npos) {
    pollfd ready{running.output, POLLIN, 0};
    if (::poll(&ready, 1, 60'000) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(running.output, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Waits for the program to end and closes its input and output. Returns
// its wait status, or -1.
int waitFor(Running& running) {
  int status = -1;
  if (::waitpid(running.pid, &status, 0) != running.pid) status = -1;
  ::close(running.input);
  if (running.output >= 0) ::close(running.output);
  return status;
}

class CrashTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(directory_.path().empty());
    ASSERT_FALSE(errorsDirectory_.path().empty());
    dataFile_ = directory_.path() / kDataFileName;
    errors_ = errorsDirectory_.path() / "stderr";
  }

  // A random change to `lines`: add a record, delete one or change a score.
  Change randomChange(const Lines& lines) {
    Change change{"", lines};
    const unsigned kind = static_cast<unsigned>(random_() % 3);
    if (kind == 0 || lines.empty()) {
      const std::int32_t id = nextId_++;
      const std::int32_t score = static_cast<std::int32_t>(random_() % 201) - 100;
      change.typed = "1 " + std::to_string(id) + " 新生" + std::to_string(id) + " 女 " +
                     std::to_string(score) + " 2147483647 1\n";
      change.after.insert(change.after.begin(), recordLine(id, "新生" + std::to_string(id), "女", score,
                                                           2147483647, 1, wrappedSum(score, 2147483647, 1)));
      return change;
    }
    const std::size_t index = random_() % lines.size();
    std::istringstream fields(lines[index]);
    std::int32_t id = 0;
    std::int32_t chinese = 0;
    std::int32_t math = 0;
    std::int32_t english = 0;
    std::int32_t total = 0;
    std::string name;
    std::string sex;
    fields >> id >> name >> sex >> chinese >> math >> english >> total;
    if (kind == 1) {
      change.typed = "2 " + std::to_string(id) + "\n";
      change.deleted = lines[index];
      change.after.erase(change.after.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
      const std::int32_t newMath = math == 77 ? 78 : 77;
      change.typed = "3 " + std::to_string(id) + " 4 " + std::to_string(newMath) + " 0\n";
      change.after[index] =
          recordLine(id, name, sex, chinese, newMath, english, wrappedSum(chinese, newMath, english));
    }
    return change;
  }

  // Loads the data file with the program's own loader. Returns its records
  // as lines; `events` counts the events it reported.
  Lines loaded(std::size_t& events) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory_.path());
    EventLog log;
    RecordState state{.events = log.sink()};
    Node head{};
    readFile(&head, systemDisk(), state);
    std::filesystem::current_path(previous);
    Lines lines = recordLines(head);
    freeRecords(head);
    events = log.size();
    return lines;
  }

  // The names in the directory other than the data file.
  std::vector<std::string> others() const {
    std::vector<std::string> names = directoryEntries(directory_.path());
    std::erase(names, std::string(kDataFileName));
    std::erase(names, std::string(kDataFileName) + kLockSuffix);  // holds no data, and may stay
    std::erase(names, std::string(kDeletedFileName));             // checked apart
    return names;
  }

  ScratchDirectory directory_{{.enter = false}};
  ScratchDirectory errorsDirectory_{{.enter = false}};
  std::filesystem::path dataFile_;
  std::filesystem::path errors_;
  std::mt19937 random_{20261221};
  std::int32_t nextId_ = 500000;
};

constexpr int kRecords = 100000;
constexpr int kKills = GRADEBOOK_CRASH_KILLS;  // set by the build: fewer in a sanitizer build

TEST_F(CrashTest, AKilledSaveLeavesTheOldListOrTheNewOneNeverAMixture) {
  Lines lines;
  for (int i = 0; i < kRecords; ++i) {
    lines.push_back(recordLine(100000 + i, "学生" + std::to_string(i), i % 2 == 0 ? "男" : "F", i % 101, 60,
                               i % 7 == 0 ? 2147483647 : -i, i));
  }
  ASSERT_TRUE(writeWholeFile(dataFile_, dataFileOf(lines)));

  // A run that only loads and quits, and one change to its end, timed: the
  // save is in the time between them.
  Clock::time_point begun = Clock::now();
  Running running = start(directory_.path(), "0\n", errors_);
  ASSERT_GT(running.pid, 0);
  int status = waitFor(running);
  const auto loadTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  Change change = randomChange(lines);
  begun = Clock::now();
  running = start(directory_.path(), change.typed + "0\n", errors_);
  ASSERT_GT(running.pid, 0);
  status = waitFor(running);
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  lines = change.after;
  ASSERT_EQ(readAll(dataFile_), dataFileOf(lines));

  // Even kills fall anywhere in such a run, and a little after it; odd ones
  // from a little before the load ends to a little after the run.
  const auto anywhere = static_cast<unsigned>(runTime.count() * 6 / 5 + 1);
  const auto saveFrom = static_cast<unsigned>(loadTime.count() * 4 / 5);
  const auto saveSpan = static_cast<unsigned>(std::max<long long>(runTime.count() * 6 / 5 - saveFrom, 1));
  int before = 0;
  int after = 0;
  int midSave = 0;
  // What a kill left: the list before the change or after it, loaded whole,
  // and at most this run's temporary file.
  const auto checkKilled = [&](const Change& made, Running& running) {
    const int status = waitFor(running);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "ended before the kill: " << status;
    EXPECT_EQ(readAll(errors_), "");

    std::size_t events = 0;
    const Lines found = loaded(events);
    EXPECT_EQ(events, 0U) << "the data file does not load whole";
    const std::string bytes = readAll(dataFile_);
    if (bytes == dataFileOf(made.after)) {
      ++after;
      lines = made.after;
      // A delete that reached the data file reached the file of deleted
      // records first.
      if (!made.deleted.empty()) {
        EXPECT_TRUE(readAll(directory_.path() / kDeletedFileName).ends_with(made.deleted + "\n"))
            << "the deleted record is not kept";
      }
    } else {
      ++before;
      ASSERT_EQ(bytes, dataFileOf(lines)) << "neither the list before the change nor the one after it";
    }
    EXPECT_EQ(found, lines);
    const std::vector<std::string> left = others();
    for (const std::string& name : left) {
      EXPECT_TRUE(name.starts_with(std::string(kDataFileName) + ".tmp-")) << name;
    }
    // Each start removes what killed saves left, so a temporary file is this
    // run's: the kill came after the save made its new file and before it
    // renamed it.
    EXPECT_LE(left.size(), 1U);
    if (!left.empty()) ++midSave;
  };
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(testing::Message() << "kill " << kill);
    change = randomChange(lines);
    const auto delay =
        std::chrono::microseconds(kill % 2 == 0 ? random_() % anywhere : saveFrom + random_() % saveSpan);
    running = start(directory_.path(), change.typed, errors_);
    ASSERT_GT(running.pid, 0);
    std::this_thread::sleep_for(delay);
    ::kill(running.pid, SIGKILL);
    checkKilled(change, running);
    if (HasFatalFailure()) return;
  }
  // Where the random kills fell hangs on the machine's load; these two do
  // not. One at the save's rename, which leaves the list before the change
  // and the save's temporary file; and one once the change is saved and the
  // program asks whether to go on, which leaves the list after it.
  const int randomBefore = before;
  const int randomAfter = after;
  const int randomMidSave = midSave;
  if (tracer().path.empty()) {
    std::cout << "strace is not installed or cannot trace here (Debian: strace): no kill at the rename\n";
  } else {
    SCOPED_TRACE("the kill at the rename");
    const int midSaveBefore = midSave;
    change = randomChange(lines);
    // Quits after the change: a run that strace does not end says so.
    running = start(directory_.path(), change.typed + "0\n", errors_, {.killAtRename = true});
    ASSERT_GT(running.pid, 0);
    checkKilled(change, running);
    if (HasFatalFailure()) return;
    EXPECT_EQ(midSave, midSaveBefore + 1) << "no temporary file left by the kill at the rename";
  }
  {
    SCOPED_TRACE("the kill once the change is saved");
    const int afterBefore = after;
    change = randomChange(lines);
    running = start(directory_.path(), change.typed, errors_, {.watchOutput = true});
    ASSERT_GT(running.pid, 0);
    const bool asked = waitForOutput(running, cont());
    ::kill(running.pid, SIGKILL);
    ASSERT_TRUE(asked) << "the program did not ask whether to go on";
    checkKilled(change, running);
    if (HasFatalFailure()) return;
    EXPECT_EQ(after, afterBefore + 1) << "the saved change is not in the file";
  }

  // A run after all those kills ignores what they left, and saves in full.
  change = randomChange(lines);
  running = start(directory_.path(), change.typed + "0\n", errors_);
  ASSERT_GT(running.pid, 0);
  status = waitFor(running);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readAll(errors_), "");
  EXPECT_EQ(readAll(dataFile_), dataFileOf(change.after));
  RecordProperty("kills", kKills);
  RecordProperty("before", randomBefore);
  RecordProperty("after", randomAfter);
  RecordProperty("midSave", randomMidSave);
  std::cout << kKills << " kills at random: " << randomBefore << " left the list before the change, "
            << randomAfter << " the list after it; " << randomMidSave
            << " fell in the middle of a save and left its temporary file\n";
}

}  // namespace
