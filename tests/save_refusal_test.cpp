// Saves that the system refuses or interrupts, on the built program: strace
// makes one of a save's calls fail (`-e inject=CALL:error=CODE`), as a file
// system without that call, a mount point or a signal would, and each save
// must still be made, whole, with the right line said. Two saves a run, of a
// data file of more than 4 KB: a plain file, which a save replaces, and a
// hard-linked one, which a save writes in place.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "syscall_trace.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;

const std::string kData = "studentInfo.txt";
const std::string kOtherName = "other-name.txt";
// Two saves: Bob added, then Cid.
const std::string kTwoAdds = "1 1002 Bob M 60 70 80 1 1 1003 Cid M 1 1 1 0";
const std::string kAdded = "1003 Cid M 1 1 1 3\n1002 Bob M 60 70 80 210\n";

// Each save's line for the run's first save in place, by why.
constexpr const char* kLinksLine =
    "studentInfo.txt "
    "有多个硬链接，所以保存时直接改写这个文件：如果保存中途出错或断电，文件里可能新旧记录混在一起，"
    "下次启动时程序会指出来。\n";
constexpr const char* kMountedLine =
    "studentInfo.txt "
    "是单独挂载到这里的（例如与容器共享的文件），系统不允许用新文件替换它，所以保存时直接改写这个文件："
    "如果保存中途出错或断电，文件里可能新旧记录混在一起，下次启动时程序会指出来。\n";

// How the data file is saved.
enum class SavePath {
  kReplace,       ///< a plain file: a new file renamed over it
  kReplaceOwned,  ///< a plain file of another user (root only): the new file given its owner
  kInPlace,       ///< a hard-linked file: written in place
};

// One row: a call refused (every time) or interrupted (the first time in
// the save), the path the save takes, and what it must say.
struct Refusal {
  const char* name;
  SavePath path;
  const char* call;
  const char* error;
  bool firstInSaveOnly;  // EINTR: the save's first call of the kind only
  const char* line;      // standard error, whole
  const char* aim = "";  // with firstInSaveOnly: the first such call whose line holds this
};

void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

// The strace command that fails `row.call` as the row says, into `trace`,
// at its `when`-th call (0: every one).
std::vector<std::string> straceCommand(const Refusal& row, const fs::path& trace, int when) {
  std::string inject = std::string("inject=") + row.call + ":error=" + row.error;
  if (when > 0) inject += ":when=" + std::to_string(when);
  std::vector<std::string> command = {
      tracer().path, "-f", "-qq", "-o", trace.string(), "-e", std::string("trace=read,") + row.call};
  if (row.error[0] != '\0') command.insert(command.end(), {"-e", inject});
  return command;
}

// Which call of `call` (from 1) in a trace is the save's first whose line
// holds `aim`: the first after the first read of standard input, since every
// call before it is the start's. 0 when there is none.
int firstInTheSave(const std::string& trace, const std::string& call, const std::string& aim) {
  const std::regex ofCall("^[0-9]+ +" + call + "\\(");
  const std::regex input("^[0-9]+ +read\\(0,");
  int count = 0;
  bool saving = false;
  std::size_t at = 0;
  while (at < trace.size()) {
    const std::size_t end = std::min(trace.find('\n', at), trace.size());
    const std::string line = trace.substr(at, end - at);
    at = end + 1;
    if (std::regex_search(line, input)) saving = true;
    if (!std::regex_search(line, ofCall)) continue;
    ++count;
    if (saving && line.find(aim) != std::string::npos) return count;
  }
  return 0;
}

class SaveRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(SaveRefusals, TheChangeIsSavedWholeAndSaidRight) {
  const Refusal& row = GetParam();
  if (!tracer().whyNot.empty()) GTEST_SKIP() << tracer().whyNot;
  if (row.path == SavePath::kReplaceOwned && ::geteuid() != 0)
    GTEST_SKIP() << "needs root to give files owners";
  ScratchDirectory traces({.enter = false});
  ASSERT_FALSE(traces.path().empty());
  // A run in a folder of its own, under strace into `trace`, failing the
  // `when`-th call (0: every one; -1: none, the calls only counted).
  struct Run {
    RunResult result;
    std::optional<std::string> otherName{};  // the hard link's bytes
    uid_t owner = 0;                         // the data file's, afterwards
  };
  const auto run = [&row](const fs::path& trace, int when) {
    ScratchDirectory folder({.enter = false});
    Run made;
    const fs::path data = folder.path() / kData;
    if (folder.path().empty() || !writeWholeFile(data, fourKilobyteDataFile())) {
      made.result.failure = "no folder";
      return made;
    }
    if (row.path == SavePath::kInPlace) fs::create_hard_link(data, folder.path() / kOtherName);
    if (row.path == SavePath::kReplaceOwned && ::chown(data.c_str(), 65534, 65534) != 0) {
      made.result.failure = "no chown";
      return made;
    }
    Refusal traced = row;
    if (when < 0) traced.error = "";
    made.result = runProgram({.input = kTwoAdds,
                              .directory = folder.path(),
                              .runUnder = straceCommand(traced, trace, std::max(when, 0)),
                              // LeakSanitizer cannot work under a tracer.
                              .environment = {"ASAN_OPTIONS=detect_leaks=0"}});
    made.otherName = readWholeFile(folder.path() / kOtherName);
    struct stat info {};
    if (::stat(data.c_str(), &info) == 0) made.owner = info.st_uid;
    return made;
  };

  // Aimed at the save's first call, past those of the start.
  int when = 0;
  if (row.firstInSaveOnly) {
    const Run counted = run(traces.path() / "counted", -1);
    ASSERT_EQ(counted.result.failure, "");
    const std::optional<std::string> trace = readWholeFile(traces.path() / "counted");
    ASSERT_TRUE(trace.has_value());
    when = firstInTheSave(*trace, row.call, row.aim);
    ASSERT_GT(when, 0) << "the save makes no " << row.call << " call " << row.aim;
  }
  const Run injected = run(traces.path() / "injected", when);
  const RunResult& result = injected.result;
  ASSERT_EQ(result.failure, "");
  const std::string after = kAdded + fourKilobyteDataFile();
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_TRUE(result.dataFile == after) << "the data file is not the new list, whole";
  EXPECT_EQ(result.err, row.line);
  std::vector<std::string> entries = {kData, kData + ".lock"};
  if (row.path == SavePath::kInPlace) {
    EXPECT_TRUE(injected.otherName == after) << "the file's other name is not the new list";
    entries.insert(entries.begin(), kOtherName);
  }
  if (row.path == SavePath::kReplaceOwned) {
    EXPECT_EQ(injected.owner, 65534U) << "the owner not kept";
  }
  EXPECT_EQ(result.entries, entries) << "a save's new file left behind";

  // The refusal reached the save: strace failed a call after the program read its input.
  const std::optional<std::string> trace = readWholeFile(traces.path() / "injected");
  ASSERT_TRUE(trace.has_value());
  const std::size_t input = trace->find(" read(0, ");
  const std::size_t refused = trace->find("(INJECTED)", input == std::string::npos ? 0 : input);
  EXPECT_NE(input, std::string::npos);
  EXPECT_NE(refused, std::string::npos) << "no " << row.call << " refused in a save";
  if (row.firstInSaveOnly) {
    EXPECT_EQ(trace->find("(INJECTED)", refused + 1), std::string::npos) << "more than the first refused";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SaveRefusals,
    ::testing::Values(
        // A file system that cannot reserve space (exFAT or FAT through FUSE,
        // NFSv3): the space is written instead.
        Refusal{"ReserveNotSupported", SavePath::kInPlace, "fallocate", "EOPNOTSUPP", false, kLinksLine},
        Refusal{"ReserveNoSuchCall", SavePath::kInPlace, "fallocate", "ENOSYS", false, kLinksLine},
        Refusal{"ReserveBadDescriptor", SavePath::kInPlace, "fallocate", "EBADF", false, kLinksLine},
        Refusal{"ReserveInvalid", SavePath::kInPlace, "fallocate", "EINVAL", false, kLinksLine},
        // A file the system holds where it is (a bind mount): saved in place.
        Refusal{"RenameBusy", SavePath::kReplace, "rename", "EBUSY", false, kMountedLine},
        Refusal{"RenameAcrossDevices", SavePath::kReplace, "rename", "EXDEV", false, kMountedLine},
        // Interrupted calls, made again.
        Refusal{"InterruptedSyncOfANewFile", SavePath::kReplace, "fsync", "EINTR", true, ""},
        Refusal{"InterruptedSyncInPlace", SavePath::kInPlace, "fsync", "EINTR", true, kLinksLine},
        Refusal{"InterruptedCut", SavePath::kInPlace, "ftruncate", "EINTR", true, kLinksLine},
        Refusal{"InterruptedReserve", SavePath::kInPlace, "fallocate", "EINTR", true, kLinksLine},
        Refusal{"InterruptedRename", SavePath::kReplace, "rename", "EINTR", true, ""},
        Refusal{"InterruptedPermissions", SavePath::kReplace, "fchmod", "EINTR", true, ""},
        Refusal{"InterruptedOwner", SavePath::kReplaceOwned, "fchown", "EINTR", true, ""},
        Refusal{"InterruptedOpenOfANewFile", SavePath::kReplace, "openat", "EINTR", true, "", "O_EXCL"},
        Refusal{"InterruptedOpenInPlace", SavePath::kInPlace, "openat", "EINTR", true, kLinksLine,
                "O_WRONLY"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
