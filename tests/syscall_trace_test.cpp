// Durability of the built program, proven on its system calls: each kind of
// save is run under strace, and the trace is checked twice. First for order:
// what a save depends on is synced before the step that relies on it, and
// everything is synced before the program tells the user it is saved. Then
// for crashes: at every point of the run, every state the folder could be
// found in after a crash (what was synced, and any part of what was not; see
// syscall_trace.h) is laid out in a fresh folder and loaded. Each must give
// the list before the change or after it; a backup or a kept version that
// the save relied on must be there whole; and, for a save in place only, a
// cut file may instead be reported as damaged and backed up, never loaded
// in silence as a list that was never saved.
#include "syscall_trace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "program_runner.h"
#include "records/data_file.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;

const std::string kData = kDataFileName;
const std::string kAlice = "1001 Alice F 90 85 77 252\n";
const std::string kBob = "1002 Bob M 60 70 80 210\n";
const std::string kDan = "1004 Dan M 50 50 50 150\n";
constexpr const char* kMenuPrompt = "**请输入对应数字(0-5)***";
constexpr const char* kGoodbye = "欢迎下次使用~";
constexpr const char* kContinue = "是否继续操作！！！！(yse:1/no:0)(1/0)";

// The calls strace records: every one that opens, writes, cuts, syncs,
// renames or removes a file, and the reads of standard input.
constexpr const char* kTracedCalls =
    "open,openat,creat,close,read,write,pwrite64,writev,pwritev,pwritev2,lseek,ftruncate,truncate,"
    "fallocate,fsync,fdatasync,sync,syncfs,rename,renameat,renameat2,unlink,unlinkat,link,linkat,dup,dup2,"
    "dup3,copy_file_range,sendfile,splice";

// One exchange with the program: something done first, the bytes typed, and
// the text to wait for on standard output after what earlier steps waited for.
struct Step {
  std::function<void()> before{};
  std::string input{};
  std::string waitFor{};
};

struct TracedRun {
  std::string failure;
  int exitStatus = -1;
  std::string out;
  std::string err;
  std::string trace;
};

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what `fd` has into `into`, waiting up to `wait`; false at its end.
bool readSome(int& fd, std::string& into, std::chrono::milliseconds wait) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  closeIfOpen(fd);
  return false;
}

// Runs the program in `directory` under strace, which writes its record
// to `traceFile`, through `steps`; then closes standard input and waits for
// the end.
TracedRun runTraced(const fs::path& directory, const fs::path& traceFile, const std::vector<Step>& steps) {
  TracedRun run;
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> words = {tracer().path,
                                    "-f",
                                    "-qq",
                                    "-X",
                                    "raw",
                                    "-xx",
                                    "-yy",
                                    "-s",
                                    "1048576",
                                    "-o",
                                    traceFile.string(),
                                    "-e",
                                    std::string("trace=") + kTracedCalls,
                                    "--",
                                    GRADEBOOK_EXE};
  std::vector<std::string> environment = programEnvironment(RunMode::kUtf8);
  // LeakSanitizer cannot work under a tracer, and ends a sanitized program
  // with an error: leaks are for the other tests to find.
  const auto asan = std::find_if(environment.begin(), environment.end(),
                                 [](const std::string& entry) { return entry.starts_with("ASAN_OPTIONS="); });
  if (asan == environment.end()) {
    environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  } else {
    *asan += ":detect_leaks=0";
  }
  int in[2];
  int out[2];
  int err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    run.failure = "no pipes";
    return run;
  }
  const pid_t pid = startChild({.command = std::move(words),
                                .environment = std::move(environment),
                                .directory = directory,
                                .in = in[0],
                                .out = out[1],
                                .err = err[1]});
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  int toProgram = in[1];
  int fromOut = out[0];
  int fromErr = err[0];
  if (pid < 0) {
    run.failure = "no process";
    closeIfOpen(toProgram);
    closeIfOpen(fromOut);
    closeIfOpen(fromErr);
    return run;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::size_t found = 0;
  for (const Step& step : steps) {
    if (step.before) step.before();
    if (!step.input.empty() &&
        ::write(toProgram, step.input.data(), step.input.size()) != static_cast<ssize_t>(step.input.size())) {
      run.failure = "the program did not take its input";
      break;
    }
    while (fromOut >= 0 && run.out.find(step.waitFor, found) == std::string::npos &&
           Clock::now() < deadline) {
      readSome(fromOut, run.out, std::chrono::milliseconds(100));
      if (fromErr >= 0) readSome(fromErr, run.err, std::chrono::milliseconds(0));
    }
    const std::size_t at = run.out.find(step.waitFor, found);
    if (at == std::string::npos) {
      run.failure = "no \"" + step.waitFor + "\" on standard output";
      break;
    }
    found = at + step.waitFor.size();
  }
  closeIfOpen(toProgram);
  while ((fromOut >= 0 || fromErr >= 0) && Clock::now() < deadline) {
    if (fromOut >= 0) readSome(fromOut, run.out, std::chrono::milliseconds(50));
    if (fromErr >= 0) readSome(fromErr, run.err, std::chrono::milliseconds(50));
  }
  if (fromOut >= 0 || fromErr >= 0) {
    ::kill(pid, SIGKILL);
    if (run.failure.empty()) run.failure = "the program did not end within 30 seconds";
  }
  closeIfOpen(fromOut);
  closeIfOpen(fromErr);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  run.trace = readWholeFile(traceFile).value_or("");
  return run;
}

// ---- The kinds of save. ----

// A run of the program that saves in one way, and what its checks need.
struct Scenario {
  const char* name;
  /// The data file before the run.
  std::string dataFile{};
  /// Also a second name of the data file, so that saves are made in place.
  bool hardLink = false;
  std::vector<Step> steps{};
  /// What another program writes into the data file, in the `before` of a
  /// step; empty: nothing.
  std::string externalBytes{};
  /// The data file as the run must leave it.
  std::string finalFile{};
  /// The least number of each kind of save the trace must show.
  int replaces = 0;
  int inPlaceSaves = 0;
  int backups = 0;
  int keptVersions = 0;
  /// The line of a record the run deletes; empty: none.
  std::string deletedRecord{};
  /// The file of deleted records before the run; empty: none.
  std::string deletedBefore{};
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The file another program writes in the kept-version run; `changeFile` is
// where the run's folder is, set once the run starts.
fs::path changeFile;

// The steps of a user who adds Cid, then deletes Alice, then leaves.
std::vector<Step> addCidDeleteAlice() {
  return {{.input = "1 1003 Cid M 70 80 90\n", .waitFor = kContinue},
          {.input = "1\n", .waitFor = kMenuPrompt},
          {.input = "2 1001\n", .waitFor = kContinue},
          {.input = "1\n", .waitFor = kMenuPrompt},
          {.input = "0\n", .waitFor = kGoodbye}};
}

std::vector<Scenario> scenarios() {
  const std::string cid = "1003 Cid M 70 80 90 240\n";
  return {
      {.name = "Replace",
       .dataFile = kAlice + kBob,
       .steps = addCidDeleteAlice(),
       .finalFile = cid + kBob,
       .replaces = 2,
       .deletedRecord = kAlice,
       .deletedBefore = kDan},
      {.name = "BackupOfADamagedFile",
       .dataFile = "1 Ann F x 1 1 3\n" + kAlice,
       .steps = {{.input = "1 1003 Cid M 70 80 90\n", .waitFor = kContinue},
                 {.input = "1\n", .waitFor = kMenuPrompt},
                 {.input = "0\n", .waitFor = kGoodbye}},
       .finalFile = cid + kAlice,
       .replaces = 1,
       .backups = 1},
      {.name = "KeptOtherVersion",
       .dataFile = kAlice,
       .steps = {{.input = "1 1002 Bob M 60 70 80\n", .waitFor = kContinue},
                 {.input = "1\n", .waitFor = kMenuPrompt},
                 {.before = [] { writeWholeFile(changeFile, kAlice + kDan); },
                  .input = "1 1003 Cid M 70 80 90\n",
                  .waitFor = kContinue},
                 {.input = "1\n", .waitFor = kMenuPrompt},
                 {.input = "0\n", .waitFor = kGoodbye}},
       .externalBytes = kAlice + kDan,
       .finalFile = cid + kBob + kAlice,
       .replaces = 2,
       .keptVersions = 1},
      {.name = "InPlaceGrowing",
       .dataFile = kAlice + kBob,
       .hardLink = true,
       .steps = {{.input = "1 1003 Cid M 70 80 90\n", .waitFor = kContinue},
                 {.input = "1\n", .waitFor = kMenuPrompt},
                 {.input = "1 1004 Dan M 50 50 50\n", .waitFor = kContinue},
                 {.input = "1\n", .waitFor = kMenuPrompt},
                 {.input = "0\n", .waitFor = kGoodbye}},
       .finalFile = kDan + cid + kAlice + kBob,
       .inPlaceSaves = 2},
  };
}

// The run that keeps another program's version alone (`kept`), or all but it.
std::vector<Scenario> keptVersionOnly(bool kept) {
  std::vector<Scenario> all = scenarios();
  std::erase_if(all, [kept](const Scenario& scenario) { return (scenario.keptVersions > 0) != kept; });
  return all;
}

// A save in place that makes the file shorter: until it is cut to its new
// length, the end of the old text follows the new.
std::vector<Scenario> shorteningInPlace() {
  const std::string cid = "1003 Cid M 70 80 90 240\n";
  return {{.name = "InPlaceShortening",
           .dataFile = kAlice + kBob,
           .hardLink = true,
           .steps = addCidDeleteAlice(),
           .finalFile = cid + kBob,
           .inPlaceSaves = 2,
           .deletedRecord = kAlice}};
}

// Names of the files a save relies on besides the data file.
bool isBackup(const std::string& name) {
  return name.starts_with(kData + ".bak") && name.find(kTempSuffix) == std::string::npos;
}
bool isKeptVersion(const std::string& name) {
  return name.starts_with(kData + kChangedSuffix) && name.find(kTempSuffix) == std::string::npos;
}
bool isDeletedRecords(const std::string& name) { return name == kDeletedFileName; }

// One traced run of a scenario, made once for all the tests that read it.
struct Recorded {
  std::string skip;
  std::string failure;
  TracedRun run;
  FolderTrace trace;
};

const Recorded& recorded(const Scenario& scenario) {
  static std::map<std::string, std::unique_ptr<Recorded>> cache;
  auto& slot = cache[scenario.name];
  if (slot) return *slot;
  slot = std::make_unique<Recorded>();
  Recorded& r = *slot;
  if (!tracer().whyNot.empty()) {
    r.skip = tracer().whyNot;
    return r;
  }
  const ScratchDirectory folder({.enter = false});
  const ScratchDirectory records({.enter = false});
  const fs::path directory = fs::canonical(folder.path());
  writeWholeFile(directory / kData, scenario.dataFile);
  if (scenario.hardLink) fs::create_hard_link(directory / kData, directory / "linked.txt");
  if (!scenario.deletedBefore.empty()) writeWholeFile(directory / kDeletedFileName, scenario.deletedBefore);
  changeFile = directory / kData;
  const Folder initial = folderAsItIs(directory.string());
  r.run = runTraced(directory, records.path() / "trace", scenario.steps);
  if (!r.run.failure.empty()) {
    r.failure = r.run.failure + "\nstandard error: " + r.run.err;
    return r;
  }
  if (r.run.exitStatus != 0) {
    r.failure =
        "the run ended with status " + std::to_string(r.run.exitStatus) + "\nstandard error: " + r.run.err;
    return r;
  }
  std::string error;
  r.trace = readStraceOutput(r.run.trace, directory.string(), initial, error);
  if (!error.empty()) {
    r.failure = "the trace cannot be followed: " + error;
    return r;
  }
  // Each step's input is read in one read, so the other program's change
  // came just before the read of its step's input.
  int readNumber = 0;
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    if (scenario.steps[i].before) readNumber = static_cast<int>(i) + 1;
  }
  if (readNumber > 0 && !addExternalWrite(r.trace, readNumber, kData, scenario.externalBytes)) {
    r.failure = "the trace has no read for the other program's change";
    return r;
  }
  // The model must end where the real folder did.
  const Folder modelled = r.trace.after(r.trace.ops.size());
  const Folder real = folderAsItIs(directory.string());
  for (const auto& [name, file] : real.names) {
    if (modelled.bytesOf(name) != real.bytesOf(name)) r.failure += "the model has another " + name + "\n";
  }
  for (const auto& [name, file] : modelled.names) {
    if (!real.names.contains(name)) r.failure += "the model has " + name + ", the folder not\n";
  }
  if (real.bytesOf(kData) != scenario.finalFile) {
    r.failure += "the run left " + real.bytesOf(kData).value_or("no data file") + "\n";
  }
  return r;
}

class TracedSave : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    const Recorded& r = recorded(GetParam());
    if (!r.skip.empty()) GTEST_SKIP() << r.skip;
    ASSERT_EQ(r.failure, "");
  }
  const FolderTrace& trace() const { return recorded(GetParam()).trace; }
};

// ---- The order of each save. ----

// Where the trace breaks the order of a durable save, one line each; and
// how many saves of each kind it shows.
struct OrderReport {
  std::vector<std::string> faults;
  int replaces = 0;
  int inPlaceSaves = 0;
  int backups = 0;
  int keptVersions = 0;
};

OrderReport checkOrder(const FolderTrace& trace) {
  using Kind = FolderOp::Kind;
  OrderReport report;
  Folder now = trace.initial;
  std::map<int, std::string> unsynced;              // file -> the first write since its last sync
  std::map<std::string, std::string> pendingNames;  // name -> the first change since the folder's sync
  std::map<std::string, int> created;               // name -> the file made under it since then
  bool inPlaceBegun = false;
  const auto fileOf = [&](const std::string& name) {
    const auto found = now.names.find(name);
    return found == now.names.end() ? -1 : found->second;
  };
  const auto fault = [&](const FolderOp& op, const std::string& what) {
    report.faults.push_back(what + "\n    at: " + op.source);
  };
  // Everything the user has been told is saved, and everything that the data
  // file's change relies on, is durable.
  const auto requireDurable = [&](const FolderOp& op, const std::string& when) {
    for (const auto& [name, file] : now.names) {
      if (name != kData && !isBackup(name) && !isKeptVersion(name) && !isDeletedRecords(name)) continue;
      if (unsynced.contains(file)) fault(op, when + ", " + name + " is not synced (" + unsynced[file] + ")");
      if (pendingNames.contains(name)) {
        fault(op, when + ", the folder is not synced since " + pendingNames[name]);
      }
    }
    for (const auto& [name, change] : pendingNames) {
      if (name == kData && !now.names.contains(name))
        fault(op, when + ", the removal of " + name + " is not synced");
    }
  };
  const auto requireRelied = [&](const FolderOp& op, const std::string& when) {
    for (const auto& [name, file] : now.names) {
      if (!isBackup(name) && !isKeptVersion(name) && !isDeletedRecords(name)) continue;
      if (unsynced.contains(file)) fault(op, when + ", " + name + " is not synced (" + unsynced[file] + ")");
      if (pendingNames.contains(name)) fault(op, when + ", the name " + name + " is not synced");
    }
  };
  for (const FolderOp& op : trace.ops) {
    const int dataFile = fileOf(kData);
    switch (op.kind) {
      case Kind::kCreate:
        pendingNames.try_emplace(op.name, op.source);
        created[op.name] = op.file;
        if (isKeptVersion(op.name)) ++report.keptVersions;
        break;
      case Kind::kRename:
        if (unsynced.contains(op.file)) {
          fault(op, "renamed to " + op.target + " before its writes were synced (" + unsynced[op.file] + ")");
        }
        if (op.target == kData) {
          requireRelied(op, "the data file is replaced while");
          ++report.replaces;
        }
        if (isBackup(op.target)) ++report.backups;
        pendingNames.try_emplace(op.name, op.source);
        pendingNames.try_emplace(op.target, op.source);
        break;
      case Kind::kUnlink:
      case Kind::kLink:
        if (op.name == kData || op.target == kData) requireRelied(op, "the data file's name changes while");
        pendingNames.try_emplace(op.name, op.source);
        if (!op.target.empty()) pendingNames.try_emplace(op.target, op.source);
        break;
      case Kind::kWrite:
      case Kind::kResize:
        if (op.file == dataFile) {
          requireRelied(op, "the data file is written while");
          if (!inPlaceBegun) ++report.inPlaceSaves;
          inPlaceBegun = true;
        }
        unsynced.try_emplace(op.file, op.source);
        break;
      case Kind::kExternal:
        break;  // another program's change, made durable by it
      case Kind::kSyncFile:
        unsynced.erase(op.file);
        // A file's sync makes its own creation durable too (see syscall_trace.h).
        for (auto it = created.begin(); it != created.end();) {
          if (it->second == op.file && fileOf(it->first) == op.file) {
            pendingNames.erase(it->first);
            it = created.erase(it);
          } else {
            ++it;
          }
        }
        break;
      case Kind::kSyncFolder:
        pendingNames.clear();
        created.clear();
        break;
      case Kind::kOutput:
        requireDurable(op, "before the program went on");
        inPlaceBegun = false;
        break;
      case Kind::kInput:
        break;
    }
    if (op.kind == Kind::kOutput || op.kind == Kind::kInput) continue;
    // A change made outside the program is its own, and durable.
    applyTo(now, op);
  }
  requireDurable(FolderOp{.kind = Kind::kOutput, .source = "the end of the run"}, "at the end of the run");
  // The faults are reported once each.
  std::sort(report.faults.begin(), report.faults.end());
  report.faults.erase(std::unique(report.faults.begin(), report.faults.end()), report.faults.end());
  return report;
}

std::string joined(const std::vector<std::string>& lines, std::size_t most = 8) {
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < most; ++i) text += lines[i] + "\n";
  if (lines.size() > most) text += "... and " + std::to_string(lines.size() - most) + " more\n";
  return text;
}

void expectOrder(const Scenario& scenario, const FolderTrace& trace) {
  const OrderReport report = checkOrder(trace);
  EXPECT_TRUE(report.faults.empty()) << joined(report.faults);
  // The run made the saves it is for.
  EXPECT_GE(report.replaces, scenario.replaces);
  EXPECT_GE(report.inPlaceSaves, scenario.inPlaceSaves);
  EXPECT_GE(report.backups, scenario.backups);
  EXPECT_GE(report.keptVersions, scenario.keptVersions);
  if (scenario.inPlaceSaves == 0) {
    EXPECT_EQ(report.inPlaceSaves, 0);
  }
}

TEST_P(TracedSave, SyncsEachStepBeforeTheStepThatReliesOnIt) { expectOrder(GetParam(), trace()); }

// ---- Crash states. ----

// What loading a data file gives: the list, the kinds of event, and whether
// the load backed up exactly the bytes it read.
struct Loaded {
  std::vector<std::string> records;
  std::vector<EventKind> events;
  bool backedUpWhole = false;

  bool sameAs(const Loaded& other) const { return records == other.records && events == other.events; }
};

// Lays out `folder` in a fresh folder and loads its data file there with the
// program's own loader.
Loaded load(const Folder& folder) {
  const ScratchDirectory scratch;
  std::map<int, std::string> laid;  // file -> its first name
  for (const auto& [name, file] : folder.names) {
    const auto first = laid.find(file);
    if (first != laid.end()) {
      fs::create_hard_link(first->second, name);
    } else {
      writeWholeFile(name, folder.bytesOf(name).value_or(""));
      laid[file] = name;
    }
  }
  EventLog log;
  RecordState state{.events = log.sink()};
  Node head{};
  readFile(&head, systemDisk(), state);
  Loaded loaded;
  loaded.records = recordLines(head);
  freeRecords(head);
  for (const RecordEvent& event : log.events()) loaded.events.push_back(event.kind);
  const auto bytes = folder.bytesOf(kData);
  for (const std::string& name : directoryEntries()) {
    if (bytes && isBackup(name) && readWholeFile(name) == bytes) {
      loaded.backedUpWhole = true;
    }
  }
  return loaded;
}

Loaded loadBytes(const std::optional<std::string>& bytes) {
  Folder folder;
  if (bytes) {
    folder.names[kData] = 1;
    folder.files[1] = *bytes;
  }
  return load(folder);
}

// How a crash state's load came out.
enum class Outcome {
  kOldList,         ///< the list before the change
  kNewList,         ///< the list after it
  kDamageReported,  ///< (saves in place only) the file is reported damaged and backed up whole
  kNeither,         ///< anything else: a fault
};

const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kOldList:
      return "old list";
    case Outcome::kNewList:
      return "new list";
    case Outcome::kDamageReported:
      return "damage reported, file backed up";
    case Outcome::kNeither:
      break;
  }
  return "neither";
}

std::string shownBytes(const std::optional<std::string>& bytes) {
  if (!bytes) return "(no file)";
  std::string text;
  for (const char c : *bytes) {
    if (c == '\0') {
      text += "\\0";
    } else if (c == '\n') {
      text += "\\n";
    } else {
      text.push_back(c);
    }
  }
  return "\"" + text + "\"";
}

// What every crash state of a run came to.
struct CrashReport {
  CrashCount count;
  std::map<Outcome, int> outcomes;
  std::vector<std::string> faults;
};

CrashReport checkCrashStates(const Scenario& scenario, const FolderTrace& trace, CrashModel model) {
  using Kind = FolderOp::Kind;
  CrashReport report;
  // The points at which the data file is as someone was told it is: each
  // time the program writes to standard output, and the other program's change.
  std::vector<std::size_t> marks;
  std::size_t external = trace.ops.size() + 1;
  for (std::size_t i = 0; i < trace.ops.size(); ++i) {
    if (trace.ops[i].kind == Kind::kOutput || trace.ops[i].kind == Kind::kExternal) marks.push_back(i + 1);
    if (trace.ops[i].kind == Kind::kExternal) external = i + 1;
  }
  std::map<std::optional<std::string>, Loaded> loads;
  const auto loadOf = [&](const std::optional<std::string>& bytes) -> const Loaded& {
    auto found = loads.find(bytes);
    if (found == loads.end()) found = loads.emplace(bytes, loadBytes(bytes)).first;
    return found->second;
  };
  const std::string original = scenario.dataFile;
  const bool damagedOriginal = scenario.backups > 0;

  report.count = forEachCrashState(trace, model, [&](const CrashState& state) {
    // The versions between which the crash came: the last one told, and the next.
    std::size_t before = 0;
    std::size_t next = trace.ops.size();
    for (const std::size_t mark : marks) {
      if (mark <= state.point) before = mark;
      if (mark > state.point) {
        next = mark;
        break;
      }
    }
    const auto oldBytes = trace.after(before).bytesOf(kData);
    const auto newBytes = trace.after(next).bytesOf(kData);
    const auto bytes = state.folder.bytesOf(kData);
    const std::string where = "crash after " + std::to_string(state.point) + " of " +
                              std::to_string(trace.ops.size()) + " operations" +
                              (state.point > 0 ? " (last: " + trace.ops[state.point - 1].source + ")" : "") +
                              "\n    " + state.kept + "\n    data file: " + shownBytes(bytes);

    const Loaded loaded = load(state.folder);
    Outcome outcome = Outcome::kNeither;
    if (bytes == oldBytes || loaded.sameAs(loadOf(oldBytes))) {
      outcome = Outcome::kOldList;
    } else if (bytes == newBytes || loaded.sameAs(loadOf(newBytes))) {
      outcome = Outcome::kNewList;
    } else if (scenario.inPlaceSaves > 0 && loaded.backedUpWhole &&
               std::find(loaded.events.begin(), loaded.events.end(), EventKind::kBackedUp) !=
                   loaded.events.end()) {
      outcome = Outcome::kDamageReported;
    }
    ++report.outcomes[outcome];
    if (outcome == Outcome::kNeither) {
      report.faults.push_back(where + "\n    loads " + std::to_string(loaded.records.size()) +
                              " records; the file last told saved: " + shownBytes(oldBytes) +
                              ", the next: " + shownBytes(newBytes));
    }
    // A damaged file that is no longer there is in a backup, whole.
    if (damagedOriginal && bytes != original) {
      bool kept = false;
      for (const auto& [name, file] : state.folder.names)
        kept = kept || (isBackup(name) && state.folder.bytesOf(name) == original);
      if (!kept) report.faults.push_back(where + "\n    the damaged file is gone and no backup holds it");
    }
    // The record deleted is in the data file or in the file of deleted
    // records, whole, at every point.
    if (!scenario.deletedRecord.empty()) {
      const std::string record = scenario.deletedRecord.substr(0, scenario.deletedRecord.size() - 1);
      const auto holds = [&](const Loaded& file) {
        return std::find(file.records.begin(), file.records.end(), record) != file.records.end();
      };
      if (!holds(loaded) && !holds(loadOf(state.folder.bytesOf(kDeletedFileName)))) {
        report.faults.push_back(where + "\n    the deleted record is in neither file");
      }
    }
    // Once another program changed the file, its version is the data file or
    // a kept copy, whole.
    if (state.point >= external && bytes != scenario.externalBytes) {
      bool kept = false;
      for (const auto& [name, file] : state.folder.names) {
        kept = kept || (isKeptVersion(name) && state.folder.bytesOf(name) == scenario.externalBytes);
      }
      if (!kept) report.faults.push_back(where + "\n    the other program's version is lost");
    }
  });
  return report;
}

void expectCrashStates(const Scenario& scenario, const FolderTrace& trace,
                       CrashModel model = CrashModel::kLinux) {
  const CrashReport report = checkCrashStates(scenario, trace, model);
  EXPECT_TRUE(report.faults.empty()) << report.faults.size() << " faults:\n" << joined(report.faults, 4);
  // The states are many and include both ends.
  EXPECT_GT(report.count.states, 10U);
  EXPECT_GT(report.outcomes.count(Outcome::kOldList), 0U);
  EXPECT_GT(report.outcomes.count(Outcome::kNewList), 0U);
  if (scenario.inPlaceSaves == 0) {
    EXPECT_EQ(report.outcomes.count(Outcome::kDamageReported), 0U);
  }
  std::string counts;
  for (const auto& [outcome, count] : report.outcomes) {
    counts += std::string(nameOf(outcome)) + ": " + std::to_string(count) + "; ";
  }
  ::testing::Test::RecordProperty("crash_states", std::to_string(report.count.states));
  std::cout << "[          ] " << report.count.points << " crash points, " << report.count.states
            << " states: " << counts << "\n";
}

TEST_P(TracedSave, EveryCrashStateLoadsTheOldListOrTheNew) { expectCrashStates(GetParam(), trace()); }

// ---- The file of deleted records. ----

// A delete adds the record to the file of deleted records (a new one, or
// one there before the run), writing it and flushing that file, before the
// data file loses it (is replaced, or written in place); and the run opens
// that file for adding to it alone, never for reading.
class TracedDelete : public TracedSave {};

TEST_P(TracedDelete, TheDeletedRecordIsWrittenAndSyncedBeforeTheDataFileLosesIt) {
  const Scenario& scenario = GetParam();
  using Kind = FolderOp::Kind;
  const FolderTrace& ops = trace();
  std::optional<std::size_t> written;
  std::optional<std::size_t> synced;
  std::optional<std::size_t> lost;
  Folder now = ops.initial;
  for (std::size_t i = 0; i < ops.ops.size() && !lost; ++i) {
    const FolderOp& op = ops.ops[i];
    const auto kept = now.names.find(kDeletedFileName);
    const int keptFile = kept == now.names.end() ? -1 : kept->second;
    if (op.kind == Kind::kWrite && op.file == keptFile &&
        op.bytes.find(scenario.deletedRecord) != std::string::npos)
      written = written.value_or(i);
    if (op.kind == Kind::kSyncFile && op.file == keptFile && written) synced = synced.value_or(i);
    applyTo(now, op);
    if (now.bytesOf(kData).value_or("").find(scenario.deletedRecord) == std::string::npos) lost = i;
  }
  ASSERT_TRUE(lost) << "the data file never loses the record";
  ASSERT_TRUE(written) << "the record is never written to " << kDeletedFileName;
  ASSERT_TRUE(synced) << kDeletedFileName << " is never synced after the record is written";
  EXPECT_LT(*written, *synced);
  EXPECT_LT(*synced, *lost) << "the data file loses the record (" << ops.ops[*lost].source
                            << ") before the file of deleted records is synced (" << ops.ops[*synced].source
                            << ")";
  int opened = 0;
  for (const FolderOpen& open : ops.opens) {
    if (open.name != kDeletedFileName) continue;
    ++opened;
    EXPECT_EQ(open.flags & O_ACCMODE, O_WRONLY) << "opened with flags " << open.flags;
    EXPECT_NE(open.flags & O_APPEND, 0) << "opened with flags " << open.flags;
  }
  EXPECT_GE(opened, 1);
}

// The runs that delete a record: replacing the data file, and writing it in place.
std::vector<Scenario> deletingRuns() {
  std::vector<Scenario> all = scenarios();
  for (Scenario& scenario : shorteningInPlace()) all.push_back(std::move(scenario));
  std::erase_if(all, [](const Scenario& scenario) { return scenario.deletedRecord.empty(); });
  return all;
}

std::string nameOfScenario(const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Saves, TracedSave, ::testing::ValuesIn(scenarios()), nameOfScenario);

// The same where only a sync of the folder keeps a new name, as POSIX alone
// promises, for the saves that sync the folder before they rely on a name.
class TracedSaveWherePosixAlone : public TracedSave {};

TEST_P(TracedSaveWherePosixAlone, EveryCrashStateLoadsTheOldListOrTheNew) {
  expectCrashStates(GetParam(), trace(), CrashModel::kPosix);
}

INSTANTIATE_TEST_SUITE_P(Saves, TracedSaveWherePosixAlone, ::testing::ValuesIn(keptVersionOnly(false)),
                         nameOfScenario);

// Where only a sync of the folder keeps a new name, the kept version's name
// must be synced before the data file's rename: else a crash could keep the
// rename and lose the name. The folder is synced as the copy is made.
class TracedKeptVersion : public TracedSave {};

TEST_P(TracedKeptVersion, TheKeptVersionsNameIsSyncedBeforeTheDataFileIsReplaced) {
  expectCrashStates(GetParam(), trace(), CrashModel::kPosix);
}

INSTANTIATE_TEST_SUITE_P(Saves, TracedKeptVersion, ::testing::ValuesIn(keptVersionOnly(true)),
                         nameOfScenario);

// A save in place that shortens the file cuts it after writing the new text.
// A crash could keep the cut without the text (the old text cut short, which
// can read as whole records that were never saved), or the text without the
// cut (the old text's end after the new). The save keeps a NUL byte at the
// file's end until it is whole, which the loader reports as damage and backs
// up: each of those states gives the third outcome.
class TracedShorteningSave : public TracedSave {};

TEST_P(TracedShorteningSave, SyncsEachStepBeforeTheStepThatReliesOnIt) { expectOrder(GetParam(), trace()); }

TEST_P(TracedShorteningSave, EveryCrashStateLoadsTheOldListTheNewOrIsReportedAsDamage) {
  expectCrashStates(GetParam(), trace());
}

INSTANTIATE_TEST_SUITE_P(Saves, TracedShorteningSave, ::testing::ValuesIn(shorteningInPlace()),
                         nameOfScenario);

INSTANTIATE_TEST_SUITE_P(Saves, TracedDelete, ::testing::ValuesIn(deletingRuns()), nameOfScenario);

}  // namespace
