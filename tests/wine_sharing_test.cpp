// The Windows program under Wine beside other programs that open its files:
// a scanner that holds each new file for a moment, a program that keeps the
// data file open for writing, one that opens the lock file, and one that
// narrows the data file's access list. The other program is file_holder.exe,
// the tests' own (file_holder.cpp).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr RunMode kWindows = RunMode::kWindows;
constexpr const char* kMenuPrompt = "**请输入对应数字(0-5)***";
constexpr const char* kContinue = "是否继续操作！！！！(yse:1/no:0)(1/0)";

// The skip reason when this build cannot run the Windows programs.
std::string cannotRun() {
  if (programCommand(kWindows).empty()) return "needs the Windows program and Wine";
  if (std::string(GRADEBOOK_FILE_HOLDER).empty()) return "needs file_holder.exe";
  return "";
}

// file_holder.exe running under Wine in a directory, its standard output on
// a pipe. Stopped (by the "stop" file it waits for) and waited for when
// destroyed.
class FileHolder {
 public:
  FileHolder(const fs::path& directory, const std::vector<std::string>& arguments)
      : directory_(directory), arguments_(arguments) {
    start();
  }
  ~FileHolder() {
    stop();
    if (out_ >= 0) ::close(out_);
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  /// Waits until the holder has said `text`; false when it did not within a
  /// minute. Wine's server may end just as a program starts, which then
  /// never runs and says nothing ("wine client error", on standard error):
  /// such a start is made again, up to three times in all.
  bool waitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    int starts = 1;
    while (said_.find(text) == std::string::npos) {
      if (out_ < 0 && said_.empty() && starts < 3) {
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        start();
        ++starts;
      }
      if (out_ < 0 || std::chrono::steady_clock::now() > deadline) return false;
      readSome(100);
    }
    return true;
  }

  /// Makes the stop file and waits for the holder to end (a minute at most).
  /// Returns all it said.
  const std::string& stop() {
    if (pid_ <= 0) return said_;
    writeWholeFile(directory_ / "stop", "");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      readSome(20);
    }
    while (out_ >= 0 && readSome(0)) {
    }
    pid_ = -1;
    fs::remove(directory_ / "stop");
    return said_;
  }

  bool started() const { return pid_ > 0; }
  /// Returns what the holder has said so far.
  const std::string& said() const { return said_; }

 private:
  // Starts file_holder.exe with `arguments_` in `directory_`, its standard
  // output on a pipe to `out_`.
  void start() {
    std::vector<std::string> command = programCommand(kWindows);
    command.back() = GRADEBOOK_FILE_HOLDER;
    command.insert(command.end(), arguments_.begin(), arguments_.end());
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = startChild({.command = std::move(command),
                       .environment = programEnvironment(kWindows),
                       .directory = directory_,
                       .out = out[1]});
    ::close(out[1]);
    out_ = out[0];
  }

  // Adds what the holder wrote within `waitMs` to `said_`. Returns false
  // when nothing came.
  bool readSome(int waitMs) {
    pollfd fd{out_, POLLIN, 0};
    if (out_ < 0 || ::poll(&fd, 1, waitMs) <= 0) return false;
    char buffer[256];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
      return false;
    }
    said_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  fs::path directory_;
  std::vector<std::string> arguments_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string said_;
};

class WineSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string reason = cannotRun(); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_FALSE(dir().empty());
  }
  const fs::path& dir() const { return scratch_.path(); }
  fs::path data() const { return dir() / "studentInfo.txt"; }

 private:
  ScratchDirectory scratch_{{.enter = false}};
};

// The data-file line of the `i`-th record the scanner test adds.
std::string recordLine(int i) {
  const int score = i % 100;
  return std::to_string(2000 + i) + " S" + std::to_string(i) + " F " + std::to_string(score) + " 1 2 " +
         std::to_string(score + 3) + "\n";
}

// True when `bytes` is a data file of whole records: each line ends in CR LF
// and has seven fields.
bool wholeRecords(const std::string& bytes, std::size_t& lines) {
  lines = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) return false;
    int fields = 0;
    bool inWord = false;
    for (std::size_t i = start; i < end; ++i) {
      const bool space = bytes[i] == ' ';
      if (!space && !inWord) ++fields;
      inWord = !space;
    }
    if (fields != 7) return false;
    ++lines;
    start = end + 2;
  }
  return true;
}

TEST_F(WineSharing, AScannerHoldingEachNewFileForAMomentLosesNoSave) {
  constexpr int kSaves = 20;
  ASSERT_TRUE(writeWholeFile(data(), shown(recordLine(0), kWindows)));
  FileHolder scanner(dir(), {"watch", "30"});
  ASSERT_TRUE(scanner.started());
  ASSERT_TRUE(scanner.waitFor("ready")) << scanner.said();

  // Looks at the data file all through the run, from Linux.
  std::atomic<bool> running{true};
  std::atomic<int> looks{0};
  std::atomic<int> missing{0};
  std::atomic<int> broken{0};
  std::thread watcher([&] {
    std::size_t most = 0;
    while (running) {
      const std::optional<std::string> bytes = readWholeFile(data());
      std::size_t lines = 0;
      if (!bytes) {
        ++missing;
      } else if (!wholeRecords(*bytes, lines) || lines < most) {
        ++broken;
      } else {
        most = lines;
      }
      ++looks;
      std::this_thread::sleep_for(1ms);
    }
  });

  LiveProgram program(dir(), kWindows);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.waitForOutput(kMenuPrompt));
  std::string expected = recordLine(0);
  for (int i = 1; i <= kSaves; ++i) {
    const std::string line = recordLine(i);
    program.type("1 " + line.substr(0, line.rfind(' ')) + "\n");
    ASSERT_TRUE(program.waitForOutput(kContinue)) << "save " << i;
    program.type(i < kSaves ? "1\n" : "0\n");
    expected.insert(0, line);  // each new record comes first
  }
  const RunResult run = program.finish();
  running = false;
  watcher.join();
  const std::string said = scanner.stop();

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(data()), shown(expected, kWindows));
  EXPECT_EQ(missing, 0) << "of " << looks << " looks";
  EXPECT_EQ(broken, 0) << "of " << looks << " looks";
  // The scanner did get in the way: it held new files.
  int held = 0;
  ASSERT_EQ(std::sscanf(said.substr(said.find("held")).c_str(), "held %d", &held), 1) << said;
  EXPECT_GT(held, kSaves / 2) << said;
  RecordProperty("held", held);
  RecordProperty("looks", looks.load());
  for (const std::string& name : directoryEntries(dir())) {
    EXPECT_TRUE(name == "studentInfo.txt" || name == "studentInfo.txt.lock") << name;
  }
}

TEST_F(WineSharing, ADataFileHeldOpenForWritingLoadsAndIsSavedOnceLetGo) {
  const std::string alice = "1001 Alice F 90 85 77 252\n";
  const std::string bob = "1002 Bob M 60 70 80 210\n";
  const std::string cid = "1003 Cid M 1 1 1 3\n";
  ASSERT_TRUE(writeWholeFile(data(), shown(alice, kWindows)));
  auto holder =
      std::make_unique<FileHolder>(dir(), std::vector<std::string>{"hold", "studentInfo.txt", "read"});
  ASSERT_TRUE(holder->waitFor("ready")) << holder->said();

  LiveProgram program(dir(), kWindows);
  ASSERT_TRUE(program.waitForOutput(kMenuPrompt));
  // It loaded: the list shows Alice.
  program.type("5\n");
  ASSERT_TRUE(program.waitForOutput("1001|Alice"));
  program.type("1\n1 1002 Bob M 60 70 80\n");
  ASSERT_TRUE(program.waitForOutput(kContinue));
  ASSERT_TRUE(program.waitForOutput(kContinue));
  EXPECT_EQ(readWholeFile(data()), shown(alice, kWindows));  // held: not replaced

  holder.reset();  // the other program lets go
  program.type("1\n1 1003 Cid M 1 1 1\n0\n");
  const RunResult run = program.finish();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err,
            shown("无法保存 studentInfo.txt（替换原文件）：文件正被其他程序打开，请在那个程序中关闭它。"
                  "修改还在程序中，下次保存成功时会一起写入。\n",
                  kWindows));
  EXPECT_EQ(readWholeFile(data()), shown(cid + bob + alice, kWindows));
  EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
}

// Another program holds the data file open for writing from before the
// start until it lets go at the menu, with each sharing a program may ask
// for, or a viewer has it open for reading, sharing everything. While it
// holds it, a save is tried for about a second and then told as the file
// being open in another program, whatever it shares (Wine refuses to
// replace a file that is open at all, as "access denied", which is then no
// missing permission); once it lets go, the end of the run saves the
// change. A holder that shares not even reading keeps the file from being
// read at the start: the run then never writes it, and says so.
TEST_F(WineSharing, ADataFileHeldWithAnySharingIsSaidToBeOpenElsewhereAndSavedOnceLetGo) {
  const std::string alice = "1001 Alice F 90 85 77 252\n";
  const std::string bob = "1002 Bob M 60 70 80 210\n";
  const std::string heldAtTheSave =
      "无法保存 studentInfo.txt（替换原文件）：文件正被其他程序打开，请在那个程序中关闭它。"
      "修改还在程序中，下次保存成功时会一起写入。\n";
  const struct {
    const char* how;  // file_holder's mode: "hold" for writing, "view" for reading
    const char* share;
    bool loads;  // the holder lets the file be read
  } cases[] = {
      {"hold", "none", false},
      {"hold", "read", true},
      {"hold", "read+write", true},
      {"hold", "read+write+delete", true},
      {"view", "read+write+delete", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + c.share);
    ASSERT_TRUE(writeWholeFile(data(), shown(alice, kWindows)));
    auto holder =
        std::make_unique<FileHolder>(dir(), std::vector<std::string>{c.how, "studentInfo.txt", c.share});
    ASSERT_TRUE(holder->waitFor("ready")) << holder->said();

    LiveProgram program(dir(), kWindows);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput(kMenuPrompt));
    program.type("1\n1002 Bob M 60 70 80\n");
    ASSERT_TRUE(program.waitForOutput(kContinue));
    EXPECT_EQ(readWholeFile(data()), shown(alice, kWindows));  // held: untouched

    holder.reset();  // the other program lets go
    program.type("0\n");
    const RunResult run = program.finish();
    if (c.loads) {
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.err, shown(heldAtTheSave, kWindows));
      EXPECT_EQ(readWholeFile(data()), shown(bob + alice, kWindows));
    } else {
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.err,
                shown("无法读取 studentInfo.txt：文件正被其他程序打开，请在那个程序中关闭它。"
                      "为了不覆盖其中的记录，本次运行不会改写它。\n"
                      "未保存 studentInfo.txt：启动时没能完整读取或备份这个文件，"
                      "为了不覆盖其中的记录，本次运行不会改写它。\n"
                      "本次运行有 1 处修改没有保存到 studentInfo.txt，程序结束后这些修改就丢失了。\n",
                      kWindows));
      EXPECT_EQ(readWholeFile(data()), shown(alice, kWindows));
    }
    EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
  }
}

// Another program that has the lock file open is no other gradebook: the
// run goes on and saves. One that shares nothing keeps the lock from being
// taken, which is said, and the run still goes on.
TEST_F(WineSharing, TheLockFileOpenedByAnotherProgramIsNoOtherGradebook) {
  const struct {
    const char* share;
    std::string err;
  } cases[] = {
      {"read", ""},
      {"none",
       "无法锁定 studentInfo.txt（文件正被其他程序打开，请在那个程序中关闭它），"
       "本次运行不能阻止另一个 gradebook 同时改写它。\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    fs::remove(data());
    ASSERT_TRUE(writeWholeFile(dir() / "studentInfo.txt.lock", ""));
    FileHolder holder(dir(), {"hold", "studentInfo.txt.lock", c.share});
    ASSERT_TRUE(holder.waitFor("ready")) << holder.said();
    const RunResult run =
        runProgram({.input = "1 1002 Bob M 60 70 80 0", .mode = kWindows, .directory = dir()});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, shown(c.err, kWindows));
    EXPECT_EQ(readWholeFile(data()), shown("1002 Bob M 60 70 80 210\n", kWindows));
  }
}

// The attributes of `name` in `directory`, set to `wanted` first when given,
// as file_holder reports them; 0 when it cannot.
unsigned long attributesOf(const fs::path& directory, const std::string& name,
                           const std::string& wanted = "") {
  std::vector<std::string> arguments = {"attributes", name};
  if (!wanted.empty()) arguments.push_back(wanted);
  FileHolder holder(directory, arguments);
  if (!holder.waitFor("\n")) return 0;
  unsigned long attributes = 0;
  const std::string& said = holder.stop();
  if (std::sscanf(said.c_str(), "attributes %lx", &attributes) != 1) return 0;
  return attributes;
}

TEST_F(WineSharing, ASaveKeepsTheHiddenAndSystemAttributes) {
  constexpr unsigned long kHidden = 0x2;
  constexpr unsigned long kSystem = 0x4;
  ASSERT_TRUE(writeWholeFile(data(), shown("1001 Alice F 90 85 77 252\n", kWindows)));
  ASSERT_EQ(attributesOf(dir(), "studentInfo.txt", "6") & (kHidden | kSystem), kHidden | kSystem);

  const RunResult run =
      runProgram({.input = "1 1002 Bob M 60 70 80 0", .mode = kWindows, .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(data()), shown("1002 Bob M 60 70 80 210\n1001 Alice F 90 85 77 252\n", kWindows));
  EXPECT_EQ(attributesOf(dir(), "studentInfo.txt") & (kHidden | kSystem), kHidden | kSystem);
}

// The access list of `name` in `directory` as SDDL, narrowed first to this
// user alone when `narrow`, as file_holder reports it; empty when it has
// none that can be read.
std::string accessListOf(const fs::path& directory, const std::string& name, bool narrow = false) {
  std::vector<std::string> arguments = {"dacl", name};
  if (narrow) arguments.push_back("narrow");
  FileHolder holder(directory, arguments);
  if (!holder.waitFor("\n")) return "";
  const std::string& said = holder.stop();
  if (!said.starts_with("dacl ")) return "";
  return said.substr(5, said.find_first_of("\r\n") - 5);
}

// Narrows the access list of the data file to this user alone and returns
// it; empty, with `why` set, when Wine here cannot show a list narrower
// than that of a new file.
std::string narrowTheDataFile(const fs::path& directory, std::string& why) {
  if (!writeWholeFile(directory / "new.txt", "")) return "";
  const std::string usual = accessListOf(directory, "new.txt");
  fs::remove(directory / "new.txt");
  const std::string narrowed = accessListOf(directory, "studentInfo.txt", true);
  if (narrowed.empty() || narrowed == usual) {
    why = "Wine keeps no access list here narrower than a new file's (" + usual + ")";
    return "";
  }
  return narrowed;
}

// The names in `directory` that begin with `prefix`.
std::vector<std::string> namesStarting(const fs::path& directory, const std::string& prefix) {
  std::vector<std::string> names;
  for (const std::string& name : directoryEntries(directory)) {
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

// A backup, and the earlier one kept under a name of its own before it, are
// made with the data file's access list, even where the earlier backup
// itself was open to everyone.
TEST_F(WineSharing, BackupsGetTheNarrowedAccessListOfTheDataFile) {
  const std::string damaged = shown("1 A F x 1 1 3\n1001 Alice F 90 85 77 252\n", kWindows);
  const std::string earlier = shown("1001 Alice F 90 85 77 252\n", kWindows);
  ASSERT_TRUE(writeWholeFile(data(), damaged));
  ASSERT_TRUE(writeWholeFile(dir() / "studentInfo.txt.bak", earlier));
  std::string why;
  const std::string narrowed = narrowTheDataFile(dir(), why);
  if (narrowed.empty()) GTEST_SKIP() << why;
  ASSERT_NE(accessListOf(dir(), "studentInfo.txt.bak"), narrowed);

  const RunResult run = runProgram({.input = "0", .mode = kWindows, .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(readWholeFile(dir() / "studentInfo.txt.bak"), damaged);
  EXPECT_EQ(accessListOf(dir(), "studentInfo.txt.bak"), narrowed);
  const std::vector<std::string> kept = namesStarting(dir(), "studentInfo.txt.bak-");
  ASSERT_EQ(kept.size(), 1U) << run.err;
  EXPECT_EQ(readWholeFile(dir() / kept[0]), earlier);
  EXPECT_EQ(accessListOf(dir(), kept[0]), narrowed);
  EXPECT_EQ(accessListOf(dir(), "studentInfo.txt"), narrowed);
}

// The file of deleted records, made by the first delete, is made with the
// data file's narrowed access list, as a backup is.
TEST_F(WineSharing, TheFileOfDeletedRecordsGetsTheNarrowedAccessListOfTheDataFile) {
  const std::string alice = shown("1001 Alice F 90 85 77 252\n", kWindows);
  ASSERT_TRUE(writeWholeFile(data(), alice + shown("1002 Bob M 60 70 80 210\n", kWindows)));
  std::string why;
  const std::string narrowed = narrowTheDataFile(dir(), why);
  if (narrowed.empty()) GTEST_SKIP() << why;

  const RunResult run = runProgram({.input = "2 1001 0", .mode = kWindows, .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(dir() / "studentInfo.txt.deleted"), alice);
  EXPECT_EQ(accessListOf(dir(), "studentInfo.txt.deleted"), narrowed);
  EXPECT_EQ(accessListOf(dir(), "studentInfo.txt"), narrowed);
}

// A file of deleted records that another program holds open: one that
// shares writing is added to at once; one that shares nothing keeps the
// record from being deleted, which is said, and once it lets go the same
// delete is made.
TEST_F(WineSharing, AFileOfDeletedRecordsHeldByAnotherProgramKeepsTheRecordUntilLetGo) {
  const std::string alice = shown("1001 Alice F 90 85 77 252\n", kWindows);
  const std::string bob = shown("1002 Bob M 60 70 80 210\n", kWindows);
  const std::string held = shown(
      "无法把要删除的记录写入 "
      "studentInfo.txt.deleted（打开文件）：文件正被其他程序打开，请在那个程序中关闭它。"
      "为了不丢失这条记录，这次没有删除它，它还在名单中；解决这个问题后可以再删除一次。\n",
      kWindows);
  for (const char* share : {"read+write", "none"}) {
    SCOPED_TRACE(share);
    const bool shared = std::string(share) != "none";
    ASSERT_TRUE(writeWholeFile(data(), alice + bob));
    ASSERT_TRUE(writeWholeFile(dir() / "studentInfo.txt.deleted", ""));
    auto holder = std::make_unique<FileHolder>(
        dir(), std::vector<std::string>{"hold", "studentInfo.txt.deleted", share});
    ASSERT_TRUE(holder->waitFor("ready")) << holder->said();

    LiveProgram program(dir(), kWindows);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput(kMenuPrompt));
    program.type("2 1002\n");
    ASSERT_TRUE(program.waitForOutput(kContinue));
    EXPECT_EQ(readWholeFile(data()), shared ? alice : alice + bob);
    holder.reset();  // the other program lets go
    program.type("1\n2 1002\n");
    ASSERT_TRUE(program.waitForOutput(kContinue));
    program.type("0\n");
    const RunResult run = program.finish();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, shared ? "" : held);
    EXPECT_EQ(readWholeFile(data()), alice);
    EXPECT_EQ(readWholeFile(dir() / "studentInfo.txt.deleted"), bob);
  }
}

// The version another program wrote during the run, narrowed by it, is kept
// with its list; the save that follows keeps the list on the data file.
TEST_F(WineSharing, AKeptCopyOfAFileChangedDuringTheRunGetsItsAccessList) {
  ASSERT_TRUE(writeWholeFile(data(), shown("1001 Alice F 90 85 77 252\n", kWindows)));
  LiveProgram program(dir(), kWindows);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.waitForOutput(kMenuPrompt));
  // An editor writes its own version, a new file renamed over the old, and
  // narrows it.
  const std::string edited = shown("7 Zed M 1 1 1 3\n", kWindows);
  ASSERT_TRUE(writeWholeFile(dir() / "edited.tmp", edited));
  fs::rename(dir() / "edited.tmp", data());
  std::string why;
  const std::string narrowed = narrowTheDataFile(dir(), why);
  if (narrowed.empty()) {
    program.type("0\n");
    program.finish();
    GTEST_SKIP() << why;
  }

  program.type("1 1002 Bob M 60 70 80\n0\n");
  const RunResult run = program.finish();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(readWholeFile(data()), shown("1002 Bob M 60 70 80 210\n1001 Alice F 90 85 77 252\n", kWindows));
  const std::vector<std::string> kept = namesStarting(dir(), "studentInfo.txt.changed-");
  ASSERT_EQ(kept.size(), 1U) << run.err;
  EXPECT_EQ(readWholeFile(dir() / kept[0]), edited);
  EXPECT_EQ(accessListOf(dir(), kept[0]), narrowed);
  EXPECT_EQ(accessListOf(dir(), "studentInfo.txt"), narrowed);
}

}  // namespace
