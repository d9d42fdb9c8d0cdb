// The data file in a world that touches it too: a second copy of the program,
// a copy killed mid-run, links, owners and groups, read-only files and
// folders, and editors that change the file while the program runs. Each
// test runs the built program and checks that no record is lost and that
// the file stays what it was: the same file, owner, group and permissions.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;

const std::string kAlice = "1001 Alice F 90 85 77 252\n";
const std::string kBob = "1002 Bob M 60 70 80 210\n";
const std::string kAddBob = "1 1002 Bob M 60 70 80 0";  // add Bob, then leave the menu loop
constexpr const char* kMenuPrompt = "**请输入对应数字(0-5)***";
constexpr const char* kInUse =
    "studentInfo.txt 正被另一个正在运行的 gradebook 使用。请先关闭那一个，再启动本程序。\n";

bool onWindows() { return runMode() == RunMode::kWindows; }

// The UTF-8 data file `text` as the program of this mode writes it.
std::string written(const std::string& text) { return shown(text); }

// A directory for one test that user 65534 may enter, and everything in it
// as `stat` shows it.
class SharedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir().empty());
    fs::permissions(dir(), fs::perms(0777));
  }
  const fs::path& dir() const { return scratch_.path(); }
  fs::path data() const { return dir() / "studentInfo.txt"; }
  static struct stat statOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
  }

 private:
  ScratchDirectory scratch_{{.enter = false}};
};

TEST_F(SharedFile, ASecondCopyIsRefusedAndTheFirstSavesWhole) {
  ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
  LiveProgram first(dir());
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.waitForOutput(kMenuPrompt));

  const RunResult second = runProgram({.input = "1 1003 Cid M 1 1 1 0", .directory = dir()});
  ASSERT_EQ(second.failure, "");
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_EQ(second.out, "");  // no menu
  EXPECT_EQ(second.err, shown(kInUse));
  EXPECT_EQ(readWholeFile(data()), typed(kAlice));  // untouched

  first.type(kAddBob);
  const RunResult run = first.finish();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(data()), written(kBob + kAlice));
}

// Sets an open-file-description lock of `type` on the whole of `file`
// without waiting, as the program locks its data file. Returns 0 or -1.
int lockWhole(int file, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return ::fcntl(file, F_OFD_SETLK, &whole);
}

// The notice of a save in place of a file with two names.
constexpr const char* kInPlaceForLinks =
    "studentInfo.txt "
    "有多个硬链接，所以保存时直接改写这个文件：如果保存中途出错或断电，文件里可能新旧记录混在一起，"
    "下次启动时程序会指出来。\n";

// A second copy started in `folder` on its studentInfo.txt (as user 65534
// with `asNobody`): refused as in use, with nothing shown, nothing written
// and nothing made in its folder.
void expectRefusedIn(const fs::path& folder, bool asNobody = false) {
  const std::vector<std::string> before = directoryEntries(folder);
  const std::optional<std::string> file = readWholeFile(folder / "studentInfo.txt");
  const RunResult second =
      runProgram({.input = "1 1003 Cid M 1 1 1 0", .asNobody = asNobody, .directory = folder});
  ASSERT_EQ(second.failure, "");
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, shown(kInUse));
  EXPECT_EQ(readWholeFile(folder / "studentInfo.txt"), file);
  EXPECT_EQ(directoryEntries(folder), before);  // not even a lock file of its own
}

// The data file itself is locked, so a copy that reaches it through a name
// in another folder is refused too, though its lock file is another. The
// first saves before the second starts: a save in place (two names) opens
// and closes the file, and that close must not let the lock go.
// (Not under Wine, whose files have one name, and where the lock file alone
// guards the data file.)
TEST_F_IN_MODES(kNativeModes, SharedFile, ASecondCopyThroughAHardLinkInAnotherFolderIsRefused) {
  ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
  const fs::path other = dir() / "other";
  fs::create_directory(other);
  fs::create_hard_link(data(), other / "studentInfo.txt");
  LiveProgram first(dir());
  ASSERT_TRUE(first.waitForOutput(kMenuPrompt));
  first.type("1 1002 Bob M 60 70 80 1\n");
  ASSERT_TRUE(first.waitForOutput(kMenuPrompt));
  ASSERT_EQ(readWholeFile(other / "studentInfo.txt"), written(kBob + kAlice));

  expectRefusedIn(other);
  // What the first holds is a read lock: a program that takes one to read
  // the file still can; one that wants to write under a lock cannot.
  const int reader = ::open(data().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(lockWhole(reader, F_RDLCK), 0) << std::strerror(errno);
  EXPECT_NE(lockWhole(reader, F_WRLCK), 0);
  ::close(reader);

  first.type("0");
  const RunResult run = first.finish();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, shown(kInPlaceForLinks));
  EXPECT_EQ(readWholeFile(data()), written(kBob + kAlice));
}

// A copy that may only read the file cannot ask for the lock a writer takes:
// it looks for another's lock instead, and is refused while one runs.
// (Not under Wine: see above.)
TEST_F_IN_MODES(kNativeModes, SharedFile, ACopyThatMayOnlyReadTheFileIsRefusedThroughAnotherName) {
  if (!canRunAsNobody()) GTEST_SKIP() << "needs root to run as user 65534";
  if (const std::string why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
  fs::permissions(data(), fs::perms(0644));  // root's: user 65534 reads it only
  const fs::path other = dir() / "other";
  fs::create_directory(other);
  fs::permissions(other, fs::perms(0777));
  fs::create_hard_link(data(), other / "studentInfo.txt");
  LiveProgram first(dir());
  ASSERT_TRUE(first.waitForOutput(kMenuPrompt));

  expectRefusedIn(other, true);

  EXPECT_EQ(first.finish().exitStatus, 0);
}

// A save renames its new file over the data file: the lock moves to the new
// file, which a name made afterwards reaches. So does the first save of a
// file that was not there at the start.
// (Not under Wine: see above.)
TEST_F_IN_MODES(kNativeModes, SharedFile, TheLockMovesToTheFileASaveRenamedIntoPlace) {
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "a file there at the start" : "no file at the start");
    for (const std::string& name : directoryEntries(dir())) fs::remove_all(dir() / name);
    if (existed) {
      ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
    }
    const ino_t before = existed ? statOf(data()).st_ino : 0;
    LiveProgram first(dir());
    ASSERT_TRUE(first.waitForOutput(kMenuPrompt));
    first.type("1 1002 Bob M 60 70 80 1\n");
    ASSERT_TRUE(first.waitForOutput(kMenuPrompt));
    const std::string saved = written(existed ? kBob + kAlice : kBob);
    ASSERT_EQ(readWholeFile(data()), saved);
    EXPECT_NE(statOf(data()).st_ino, before);  // a new file
    const fs::path other = dir() / "other";
    fs::create_directory(other);
    fs::create_hard_link(data(), other / "studentInfo.txt");

    expectRefusedIn(other);

    const RunResult run = first.finish();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readWholeFile(data()), saved);
  }
}

// A file mounted over another name with `mount --bind`, as a container is
// given one file: a copy through either name refuses one through the other.
// (The mount is for the program built here.)
TEST_F_IN_MODES(kNativeModes, SharedFile, ASecondCopyThroughABindMountIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
  const fs::path container = dir() / "container";
  fs::create_directory(container);
  const fs::path mounted = container / "studentInfo.txt";
  ASSERT_TRUE(writeWholeFile(mounted, ""));
  if (::mount(data().c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount a file here (mount --bind): " << std::strerror(errno);
  }
  const struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mounted};
  ASSERT_EQ(readWholeFile(mounted), typed(kAlice));

  const struct {
    const char* name;
    fs::path first;
    fs::path second;
  } cases[] = {
      {"the file's own name first", dir(), container},
      {"the mounted name first", container, dir()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveProgram first(c.first);
    ASSERT_TRUE(first.waitForOutput(kMenuPrompt));
    expectRefusedIn(c.second);
    const RunResult run = first.finish();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(readWholeFile(data()), typed(kAlice));
}

// strace, when it is installed and may trace here; else empty.
std::string strace() {
  for (const char* candidate : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
    if (::access(candidate, X_OK) != 0) continue;
    const std::string quiet = std::string(candidate) + " -qq -o /dev/null true >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0 ? candidate : "";
  }
  return "";
}

// A file system without locks of a file (ENOLCK: an NFS without its lock
// daemon; EINVAL, EOPNOTSUPP), made by strace failing every fcntl of the
// data file: the run goes on in silence, with the lock file alone, which
// still refuses a second copy through the same name.
// (strace is for the program built here.)
TEST_F_IN_MODES(kNativeModes, SharedFile, WhereTheFileItselfCannotBeLockedTheLockFileAloneDecides) {
  const std::string tracer = strace();
  if (tracer.empty()) GTEST_SKIP() << "no strace that may trace here (Debian: strace)";
  const std::vector<std::string> program = programCommand(runMode());
  ASSERT_FALSE(program.empty());
  for (const char* error : {"ENOLCK", "EINVAL", "EOPNOTSUPP"}) {
    SCOPED_TRACE(error);
    for (const std::string& name : directoryEntries(dir())) fs::remove_all(dir() / name);
    const ScratchDirectory tools({.enter = false});
    const fs::path withoutLocks = tools.path() / "without-locks";
    // LeakSanitizer cannot work under a tracer, and ends a sanitized program
    // with an error: leaks are for the other tests to find.
    ASSERT_TRUE(writeWholeFile(withoutLocks,
                               "#!/bin/sh\n"
                               "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" exec " +
                                   tracer +
                                   " -qq -f -o /dev/null -P \"$(pwd -P)/studentInfo.txt\""
                                   " -e trace=fcntl -e inject=fcntl:error=" +
                                   error + " '" + program.front() + "' \"$@\"\n"));
    fs::permissions(withoutLocks, fs::perms(0755));
    ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));

    const RunResult alone = runProgram({.input = kAddBob, .directory = dir(), .program = withoutLocks});
    ASSERT_EQ(alone.failure, "");
    EXPECT_EQ(alone.exitStatus, 0);
    EXPECT_EQ(alone.err, "");
    EXPECT_EQ(readWholeFile(data()), written(kBob + kAlice));

    LiveProgram first(dir());
    ASSERT_TRUE(first.waitForOutput(kMenuPrompt));
    const RunResult second =
        runProgram({.input = "1 1003 Cid M 1 1 1 0", .directory = dir(), .program = withoutLocks});
    ASSERT_EQ(second.failure, "");
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, shown(kInUse));
    EXPECT_EQ(readWholeFile(data()), written(kBob + kAlice));
    EXPECT_EQ(first.finish().exitStatus, 0);
  }
}

TEST_F(SharedFile, ACopyKilledOutrightLeavesNoLockStanding) {
  ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
  {
    LiveProgram killed(dir());
    ASSERT_TRUE(killed.waitForOutput(kMenuPrompt));
    killed.kill(SIGKILL);
    killed.finish();
  }
  const RunResult run = runProgram({.input = kAddBob, .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(data()), written(kBob + kAlice));
}

TEST_F(SharedFile, LeftoverTemporaryFilesOfSavesAreRemovedAndNothingElse) {
  ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
  const std::vector<std::string> leftovers = {"studentInfo.txt.tmp-AbC123", "studentInfo.txt.bak.tmp-x9y8z7"};
  const std::vector<std::string> others = {"studentInfo.txt.tmp-notes",
                                           "studentInfo.txt.tmp-AbC1234",
                                           "studentInfo.txt.tmp-ab_123",
                                           "my-studentInfo.txt.tmp-AbC123",
                                           "studentInfo.txt.tmp-",
                                           "studentInfo.txt.changed-20261221-090000",
                                           "studentInfo.txt.bak-20261221-090000",
                                           "studentInfo.txt.bak-20261221-090000-2"};
  for (const auto& name : leftovers) ASSERT_TRUE(writeWholeFile(dir() / name, "half a save"));
  for (const auto& name : others) ASSERT_TRUE(writeWholeFile(dir() / name, "the user's"));

  const RunResult run = runProgram({.input = "0", .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(dir() / name)) << name;
  for (const auto& name : others) EXPECT_EQ(readWholeFile(dir() / name), "the user's") << name;
  EXPECT_EQ(readWholeFile(data()), typed(kAlice));
}

// A save's new file left while the data file is missing may be the only
// copy of the records (Windows can take the old file away and then fail to
// rename the new one in): it is kept under a name no start removes, and one
// line names it. The run starts empty, and its saves make a new data file.
TEST_F(SharedFile, ALeftoverBesideNoDataFileIsKeptAndNamed) {
  ASSERT_TRUE(writeWholeFile(dir() / "studentInfo.txt.tmp-AbC123", typed(kAlice)));

  const RunResult run = runProgram({.input = kAddBob, .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(
      run.err,
      shown("studentInfo.txt 不存在，但有一次中断的保存留下了文件，已保留为 studentInfo.txt.kept-AbC123："
            "其中可能有最近的记录，但不一定完整。本次运行从空的名单开始；"
            "要用那些记录，请退出程序，查看这个文件，确认无误后把它改名为 studentInfo.txt。\n"));
  EXPECT_EQ(readWholeFile(dir() / "studentInfo.txt.kept-AbC123"), typed(kAlice));
  EXPECT_EQ(readWholeFile(data()), written(kBob));
  EXPECT_EQ(
      directoryEntries(dir()),
      (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.kept-AbC123", "studentInfo.txt.lock"}));
}

// A folder where the data file should be is called a folder, whether it is
// there at the start or comes while the program runs, and stays as it is.
TEST_F(SharedFile, AFolderInPlaceOfTheDataFileIsCalledAFolder) {
  {
    SCOPED_TRACE("at the start");
    fs::create_directory(data());
    const RunResult run = runProgram({.input = kAddBob, .directory = dir()});
    ASSERT_EQ(run.failure, "");
    EXPECT_TRUE(run.err.starts_with(
        shown("studentInfo.txt 是文件夹，不是存放记录的普通文件。本次运行不会读取或改写它。\n")))
        << run.err;
    EXPECT_TRUE(fs::is_directory(data()));
    fs::remove(data());
  }
  {
    SCOPED_TRACE("while it runs");
    ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
    LiveProgram program(dir());
    ASSERT_TRUE(program.waitForOutput(kMenuPrompt));
    fs::remove(data());
    fs::create_directory(data());
    program.type(kAddBob);
    const RunResult run = program.finish();
    EXPECT_TRUE(run.err.starts_with(shown(
        "无法保存 "
        "studentInfo.txt（替换原文件）：同名的文件夹已存在。修改还在程序中，下次保存成功时会一起写入。\n")))
        << run.err;
    EXPECT_TRUE(fs::is_directory(data()));
    EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
  }
}

// (Not for Windows, whose program uses the name as it is.)
TEST_F_IN_MODES(kNativeModes, SharedFile, ASymbolicLinkIsFollowedAndStaysALink) {
  fs::create_directory(dir() / "stick");
  ASSERT_TRUE(writeWholeFile(dir() / "stick" / "grades.txt", kAlice));
  fs::create_symlink("stick/grades.txt", data());

  const RunResult run = runProgram({.input = kAddBob, .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(fs::is_symlink(data()));
  EXPECT_EQ(fs::read_symlink(data()), "stick/grades.txt");
  EXPECT_EQ(readWholeFile(dir() / "stick" / "grades.txt"), kBob + kAlice);
  // The lock is the target's, shared by every link to it.
  EXPECT_TRUE(fs::exists(dir() / "stick" / "grades.txt.lock"));
}

// (Not for Windows, whose program uses the name as it is.)
TEST_F_IN_MODES(kNativeModes, SharedFile, ALinkToAMissingFileIsNeverReplaced) {
  fs::create_symlink("stick/grades.txt", data());  // the stick is not plugged in

  const RunResult run = runProgram({.input = kAddBob + std::string(" "), .directory = dir()});
  ASSERT_EQ(run.failure, "");
  ASSERT_TRUE(fs::is_symlink(data()));
  EXPECT_EQ(fs::read_symlink(data()), "stick/grades.txt");
  EXPECT_FALSE(fs::exists(dir() / "stick"));
  // One line names the link's target; the add's save is refused.
  const std::string said = shown(
      "studentInfo.txt 是指向 stick/grades.txt 的链接，但那个文件不存在（例如所在的盘没有接上）。"
      "本次运行不会改写它，链接保持原样。\n");
  EXPECT_TRUE(run.err.starts_with(said)) << run.err;
  EXPECT_NE(run.err.find(shown("未保存 studentInfo.txt")), std::string::npos) << run.err;
}

// Makes a socket file at `path`, as a server that listens there leaves it.
bool makeSocketFile(const fs::path& path) {
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (server < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (name.size() >= sizeof address.sun_path) return false;
  name.copy(address.sun_path, name.size());
  const bool made = ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(server);
  return made;
}

// What a path is, as lstat sees it: the S_IFMT bits of its mode.
mode_t typeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// (Not for Windows, which has no FIFOs, sockets or links to devices here.)
TEST_F_IN_MODES(kNativeModes, SharedFile, WhatIsNoPlainFileIsNamedNeverWaitedOnAndNeverReplaced) {
  const struct {
    const char* name;
    std::function<bool(const fs::path&)> make;
    std::string said;  // the first line on standard error
    fs::path node;     // what stays as it was
  } cases[] = {
      {"a FIFO",
       [](const fs::path& at) { return ::mkfifo(at.c_str(), 0644) == 0; },
       "studentInfo.txt 是命名管道（FIFO），不是存放记录的普通文件。本次运行不会读取或改写它。\n",
       {}},
      {"a socket",
       makeSocketFile,
       "studentInfo.txt 是套接字，不是存放记录的普通文件。本次运行不会读取或改写它。\n",
       {}},
      {"a link to a device",
       [](const fs::path& at) {
         fs::create_symlink("/dev/null", at);
         return true;
       },
       "studentInfo.txt 是指向 /dev/null "
       "的链接，但那是设备，不是存放记录的普通文件。本次运行不会读取或改写它。\n",
       "/dev/null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data());
    ASSERT_TRUE(c.make(data()));
    const fs::path node = c.node.empty() ? data() : c.node;
    const mode_t type = typeOf(node);

    const RunResult run = runProgram({.input = kAddBob + std::string(" "), .directory = dir()});
    ASSERT_EQ(run.failure, "");  // nothing waited on the FIFO
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.err.starts_with(shown(c.said))) << run.err;
    EXPECT_NE(run.err.find(shown("未保存 studentInfo.txt")), std::string::npos) << run.err;
    EXPECT_EQ(typeOf(node), type);
    EXPECT_EQ(directoryEntries(dir()), std::vector<std::string>{"studentInfo.txt"});  // no lock, no new file
    EXPECT_FALSE(fs::exists("/dev/null.lock"));
  }
}

// (Not for Windows, which has no FIFOs or links here.)
TEST_F_IN_MODES(kNativeModes, SharedFile, ALockFileThatIsNoPlainFileIsNotTakenAndTheRunGoesOn) {
  const fs::path lock = dir() / "studentInfo.txt.lock";
  const struct {
    const char* name;
    std::function<bool()> make;
  } cases[] = {
      {"a link to nothing", [&] { return ::symlink("nowhere", lock.c_str()) == 0; }},
      {"a link to a file",
       [&] { return writeWholeFile(dir() / "other", "") && ::symlink("other", lock.c_str()) == 0; }},
      {"a FIFO", [&] { return ::mkfifo(lock.c_str(), 0644) == 0; }},
      {"a folder", [&] { return fs::create_directory(lock); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(lock);
    ASSERT_TRUE(writeWholeFile(data(), kAlice));
    ASSERT_TRUE(c.make());
    const mode_t type = typeOf(lock);

    const RunResult run = runProgram({.input = kAddBob, .directory = dir()});
    ASSERT_EQ(run.failure, "");  // no spinning, no waiting
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, shown("无法锁定 studentInfo.txt（锁文件不是普通文件），"
                             "本次运行不能阻止另一个 gradebook 同时改写它。\n"));
    EXPECT_EQ(readWholeFile(data()), kBob + kAlice);
    EXPECT_EQ(typeOf(lock), type);
  }
}

// (Not under Wine, whose files have one name.)
TEST_F_IN_MODES(kNativeModes, SharedFile, AHardLinkedFileIsWrittenInPlaceAndKeepsItsOtherName) {
  ASSERT_TRUE(writeWholeFile(data(), kAlice));
  fs::create_hard_link(data(), dir() / "backup-copy.txt");
  const ino_t inode = statOf(data()).st_ino;

  const RunResult run =
      runProgram({.input = "1 1002 Bob M 60 70 80 1 1 1003 Cid M 1 1 1 0", .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(statOf(data()).st_ino, inode);
  EXPECT_EQ(statOf(data()).st_nlink, 2U);
  const std::string both = "1003 Cid M 1 1 1 3\n" + kBob + kAlice;
  EXPECT_EQ(readWholeFile(data()), both);
  EXPECT_EQ(readWholeFile(dir() / "backup-copy.txt"), both);
  // Said once, for two saves.
  EXPECT_EQ(
      run.err,
      shown("studentInfo.txt "
            "有多个硬链接，所以保存时直接改写这个文件：如果保存中途出错或断电，文件里可能新旧记录混在一起，"
            "下次启动时程序会指出来。\n"));
}

// A save in place cut off before its cut leaves the new text and a NUL after
// it: the next start loads what it can, says the file may be mixed, and keeps
// a copy before its first save writes the file, in place again.
// (Not under Wine, whose files have one name.)
TEST_F_IN_MODES(kNativeModes, SharedFile, AHardLinkedFileLeftMarkedByACutOffSaveIsReportedAndBackedUp) {
  const std::string marked = typed(kBob + kAlice) + std::string(1, '\0');
  ASSERT_TRUE(writeWholeFile(data(), marked));
  fs::create_hard_link(data(), dir() / "backup-copy.txt");

  const RunResult run = runProgram({.input = "1 1003 Cid M 1 1 1 0", .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  const std::string all = "1003 Cid M 1 1 1 3\n" + kBob + kAlice;
  EXPECT_EQ(readWholeFile(data()), written(all));
  EXPECT_EQ(readWholeFile(dir() / "backup-copy.txt"), written(all));
  EXPECT_EQ(readWholeFile(dir() / "studentInfo.txt.bak"), marked);
  EXPECT_EQ(
      run.err,
      shown("studentInfo.txt 第 3 行（文件末尾）有 1 个空字节（NUL），已跳过。"
            "这多半是保存中断或断电留下的，文件中可能混有新旧两个版本的记录，请核对。\n"
            "已把原来的 studentInfo.txt 备份为 studentInfo.txt.bak。\n"
            "studentInfo.txt "
            "有多个硬链接，所以保存时直接改写这个文件：如果保存中途出错或断电，文件里可能新旧记录混在一起，"
            "下次启动时程序会指出来。\n"));
}

// What a power cut leaves on some file systems: records, then blocks of
// NULs where the rest should be.
TEST_F(SharedFile, AFileEndingInNulBlocksIsReportedBackedUpAndItsRecordsKept) {
  const std::string cutShort = typed(kAlice + "1002 Bob M 6") + std::string(8192, '\0');
  ASSERT_TRUE(writeWholeFile(data(), cutShort));

  const RunResult run = runProgram({.input = "1 1003 Cid M 1 1 1 0", .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(readWholeFile(data()), written("1003 Cid M 1 1 1 3\n" + kAlice));
  EXPECT_EQ(readWholeFile(dir() / "studentInfo.txt.bak"), cutShort);
  EXPECT_EQ(run.err, shown("studentInfo.txt 第 2 行的记录无法完整读取，已跳过。\n"
                           "studentInfo.txt 第 2 行（文件末尾）有 8192 个空字节（NUL），已跳过。"
                           "这多半是保存中断或断电留下的，文件中可能混有新旧两个版本的记录，请核对。\n"
                           "已把原来的 studentInfo.txt 备份为 studentInfo.txt.bak。\n"));
}

TEST_F(SharedFile, AReadOnlyFileIsNeverWritten) {
  // Under Wine a file without write permission has the read-only attribute.
  if (!onWindows()) {
    if (const std::string why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  }
  ASSERT_TRUE(writeWholeFile(data(), kAlice));
  fs::permissions(data(), fs::perms(0444));

  const RunResult run = runProgram({.input = kAddBob, .asNobody = !onWindows(), .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(readWholeFile(data()), kAlice);
  EXPECT_EQ(statOf(data()).st_mode & 07777, 0444U);
  EXPECT_EQ(run.err.find(shown("无法保存 studentInfo.txt（原文件不可写入）：没有权限。")), 0U) << run.err;
}

// (Not for Windows: a Windows folder has no permission bits to deny new files.)
TEST_F_IN_MODES(kNativeModes, SharedFile, AFolderThatTakesNoNewFileStillGetsItsWritableFileSaved) {
  if (!canRunAsNobody()) GTEST_SKIP() << "needs root to run as user 65534";
  if (const std::string why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(writeWholeFile(data(), kAlice));
  ASSERT_EQ(::chown(data().c_str(), 65534, 65534), 0);
  fs::permissions(dir(), fs::perms(0555));
  const ino_t inode = statOf(data()).st_ino;

  const RunResult run = runProgram({.input = kAddBob, .asNobody = true, .directory = dir()});
  fs::permissions(dir(), fs::perms(0777));
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(readWholeFile(data()), kBob + kAlice);
  EXPECT_EQ(statOf(data()).st_ino, inode);
  EXPECT_EQ(
      run.err,
      shown("无法锁定 studentInfo.txt（没有权限），本次运行不能阻止另一个 gradebook 同时改写它。\n"
            "studentInfo.txt 所在的文件夹不允许新建文件，所以保存时直接改写这个文件：如果保存中途出错或断电，"
            "文件里可能新旧记录混在一起，下次启动时程序会指出来。\n"));
}

// In a folder that takes no new file, a file left marked by a cut-off save
// cannot be backed up: it is reported, and left as it is for the user to
// look at, however the run goes on.
// (Not for Windows: a Windows folder has no permission bits to deny new files.)
TEST_F_IN_MODES(kNativeModes, SharedFile, AMarkedFileInAFolderThatTakesNoNewFileIsReportedAndNeverWritten) {
  if (!canRunAsNobody()) GTEST_SKIP() << "needs root to run as user 65534";
  if (const std::string why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  const std::string marked = typed(kBob + kAlice) + std::string(1, '\0');
  ASSERT_TRUE(writeWholeFile(data(), marked));
  ASSERT_EQ(::chown(data().c_str(), 65534, 65534), 0);
  fs::permissions(dir(), fs::perms(0555));

  const RunResult run = runProgram({.input = "1 1003 Cid M 1 1 1 0", .asNobody = true, .directory = dir()});
  fs::permissions(dir(), fs::perms(0777));
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(readWholeFile(data()), marked);
  EXPECT_EQ(directoryEntries(dir()), std::vector<std::string>{"studentInfo.txt"});
  EXPECT_EQ(
      run.err,
      shown("无法锁定 studentInfo.txt（没有权限），本次运行不能阻止另一个 gradebook 同时改写它。\n"
            "studentInfo.txt 第 3 行（文件末尾）有 1 个空字节（NUL），已跳过。"
            "这多半是保存中断或断电留下的，文件中可能混有新旧两个版本的记录，请核对。\n"
            "无法把 studentInfo.txt 备份为 studentInfo.txt.bak（创建临时文件）：没有权限。"
            "为了不丢失被跳过的内容，本次运行不会改写 studentInfo.txt。\n"
            "未保存 "
            "studentInfo.txt：启动时没能完整读取或备份这个文件，为了不覆盖其中的记录，本次运行不会改写它。\n"
            "本次运行有 1 处修改没有保存到 studentInfo.txt，程序结束后这些修改就丢失了。\n"));
}

// (Not for Windows, whose files have no POSIX owner and group.)
TEST_F_IN_MODES(kNativeModes, SharedFile, ASharedFileKeepsItsOwnerAndGroup) {
  if (!canRunAsNobody()) GTEST_SKIP() << "needs root to give files owners";
  if (const std::string why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  constexpr gid_t kStaff = 50;
  struct Case {
    const char* name;
    bool asNobody;  // a member of the group saves; else root, as under sudo
    uid_t owner;
  };
  for (const Case& c : {Case{"a member of the group", true, 1000}, Case{"root", false, 65534}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeWholeFile(data(), kAlice));
    ASSERT_EQ(::chown(data().c_str(), c.owner, kStaff), 0);
    fs::permissions(data(), fs::perms(0660));
    const RunResult run =
        runProgram({.input = kAddBob, .asNobody = c.asNobody, .nobodyAlsoIn = kStaff, .directory = dir()});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(readWholeFile(data()), kBob + kAlice);
    const struct stat after = statOf(data());
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, kStaff);
    EXPECT_EQ(after.st_mode & 07777, 0660U);
    // The lock file the first made, whatever its umask, the second takes.
    EXPECT_EQ(statOf(dir() / "studentInfo.txt.lock").st_mode & 07777, 0644U);
    EXPECT_EQ(run.err.find(shown("无法锁定")), std::string::npos) << run.err;
  }
}

// (Not for Windows, whose files have no permission bits.)
TEST_F_IN_MODES(kNativeModes, SharedFile, TheBackupIsNoMoreReadableThanTheFile) {
  const std::string damaged = "1 A F x 1 1 3\n" + kAlice;  // the first record is skipped: a backup is made
  ASSERT_TRUE(writeWholeFile(data(), damaged));
  fs::permissions(data(), fs::perms(0600));
  if (canRunAsNobody()) {
    ASSERT_EQ(::chown(data().c_str(), 0, 50), 0);
  }

  const RunResult run = runProgram({.input = "0", .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(readWholeFile(dir() / "studentInfo.txt.bak"), damaged);
  const struct stat backup = statOf(dir() / "studentInfo.txt.bak");
  EXPECT_EQ(backup.st_mode & 07777, 0600U);
  if (canRunAsNobody()) {
    EXPECT_EQ(backup.st_gid, 50U);
  }
}

// The output of the shell command `command`, or nothing when it failed.
std::optional<std::string> commandOutput(const std::string& command) {
  const ScratchDirectory scratch({.enter = false});
  const fs::path out = scratch.path() / "out";
  if (std::system((command + " >'" + out.string() + "' 2>/dev/null").c_str()) != 0) return std::nullopt;
  return readWholeFile(out);
}

// (Not for Windows, whose files have no POSIX access lists.)
TEST_F_IN_MODES(kNativeModes, SharedFile, AFileSharedThroughAnAccessListKeepsItAndTheColleagueStillWrites) {
  if (!canRunAsNobody()) GTEST_SKIP() << "needs root to run as the colleague, user 65534";
  if (const std::string why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(writeWholeFile(data(), kAlice));
  fs::permissions(data(), fs::perms(0640));
  const std::string quoted = "'" + data().string() + "'";
  if (!commandOutput("setfacl -m u:65534:rw " + quoted)) {
    GTEST_SKIP() << "no setfacl (Debian: acl) or no access lists on this file system";
  }
  const std::optional<std::string> acl = commandOutput("getfacl -c -n " + quoted);
  ASSERT_TRUE(acl.has_value());
  ASSERT_NE(acl->find("user:65534:rw-"), std::string::npos) << *acl;
  const mode_t mode = statOf(data()).st_mode & 07777;  // the group bits are the list's mask

  // The owner saves: a new file takes the old one's place, with its list.
  const RunResult run = runProgram({.input = kAddBob, .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(data()), kBob + kAlice);
  EXPECT_EQ(commandOutput("getfacl -c -n " + quoted), acl);
  EXPECT_EQ(statOf(data()).st_mode & 07777, mode);

  // The colleague, whom only the list lets write, still can.
  const RunResult colleague =
      runProgram({.input = "1 1003 Cid M 1 1 1 0", .asNobody = true, .directory = dir()});
  ASSERT_EQ(colleague.failure, "");
  EXPECT_EQ(colleague.exitStatus, 0) << colleague.err;
  EXPECT_EQ(readWholeFile(data()), "1003 Cid M 1 1 1 3\n" + kBob + kAlice);
  EXPECT_EQ(commandOutput("getfacl -c -n " + quoted), acl);
}

TEST_F(SharedFile, AFileChangedByAnotherProgramIsKeptBeforeTheSave) {
  ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
  LiveProgram program(dir());
  ASSERT_TRUE(program.waitForOutput(kMenuPrompt));
  // An editor writes its own version, a new file renamed over the old.
  const std::string edited = typed("7 Zed M 1 1 1 3\n");
  ASSERT_TRUE(writeWholeFile(dir() / "edited.tmp", edited));
  fs::rename(dir() / "edited.tmp", data());

  program.type(kAddBob);
  const RunResult run = program.finish();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(readWholeFile(data()), written(kBob + kAlice));
  std::vector<std::string> kept;
  for (const std::string& name : directoryEntries(dir())) {
    if (name.starts_with("studentInfo.txt.changed-")) kept.push_back(name);
  }
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(readWholeFile(dir() / kept[0]), edited);
  EXPECT_EQ(run.err,
            shown("studentInfo.txt 在本程序运行期间被其他程序改动过，那个版本已另存为 " + kept[0] + "。\n"));
}

// A program that only touches the file, or writes the same text again (an
// editor saving an unchanged file), changes nothing: no copy, no word.
TEST_F(SharedFile, AFileTouchedOrRewrittenUnchangedIsNoChange) {
  for (const bool rewrite : {false, true}) {
    SCOPED_TRACE(rewrite ? "rewritten" : "touched");
    for (const std::string& name : directoryEntries(dir())) fs::remove(dir() / name);
    ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
    LiveProgram program(dir());
    ASSERT_TRUE(program.waitForOutput(kMenuPrompt));
    if (rewrite) {
      ASSERT_TRUE(writeWholeFile(dir() / "edited.tmp", typed(kAlice)));
      fs::rename(dir() / "edited.tmp", data());
    } else {
      fs::last_write_time(data(), fs::last_write_time(data()) + std::chrono::hours(1));
    }

    program.type(kAddBob);
    const RunResult run = program.finish();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readWholeFile(data()), written(kBob + kAlice));
    EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
  }
}

TEST_F(SharedFile, AFileDeletedDuringTheRunIsSimplySavedAgain) {
  ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
  LiveProgram program(dir());
  ASSERT_TRUE(program.waitForOutput(kMenuPrompt));
  fs::remove(data());

  program.type(kAddBob);
  const RunResult run = program.finish();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(data()), written(kBob + kAlice));
}

// A save in place that fails half-way (its second fsync fails, through
// strace), then a colleague's edit through the file's other name: the next
// save keeps the colleague's version as a ".changed-..." copy and says so,
// and both names show the list. (Not under Wine, whose files have one name.)
TEST_F_IN_MODES(kNativeModes, SharedFile, AnEditThroughASecondNameAfterAFailedSaveIsKept) {
  const std::string strace = tracer().path;
  if (strace.empty()) GTEST_SKIP() << "strace is not installed or cannot trace here (Debian: strace)";
  ASSERT_TRUE(writeWholeFile(data(), typed(kAlice)));
  fs::create_hard_link(data(), dir() / "colleague.txt");
  // LeakSanitizer cannot work under a tracer and would end a sanitized
  // program with an error: leaks are for the other tests to find.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string noLeakCheck =
      "ASAN_OPTIONS=" + (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") + "detect_leaks=0";
  LiveProgram program(dir(), runMode(),
                      {"/usr/bin/env", noLeakCheck, strace, "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                       "-e", "inject=fsync:error=EIO:when=2"});
  ASSERT_TRUE(program.waitForOutput(kMenuPrompt));
  program.type("1 1002 Bob M 60 70 80 1 ");  // the save fails at its second flush
  ASSERT_TRUE(program.waitForOutput(kMenuPrompt));
  const std::string edited = typed("7 Zed M 1 1 1 3\n");
  ASSERT_TRUE(writeWholeFile(dir() / "colleague.txt", edited));  // written over, the same file

  program.type("1 1003 Cid M 1 1 1 0");
  const RunResult run = program.finish();
  EXPECT_EQ(run.exitStatus, 0);
  const std::string all = written("1003 Cid M 1 1 1 3\n" + kBob + kAlice);
  EXPECT_EQ(readWholeFile(data()), all);
  EXPECT_EQ(readWholeFile(dir() / "colleague.txt"), all);
  std::vector<std::string> kept;
  for (const std::string& name : directoryEntries(dir())) {
    if (name.starts_with("studentInfo.txt.changed-")) kept.push_back(name);
  }
  ASSERT_EQ(kept.size(), 1U) << run.err;
  EXPECT_EQ(readWholeFile(dir() / kept[0]), edited);
  EXPECT_EQ(
      run.err,
      shown("studentInfo.txt "
            "有多个硬链接，所以保存时直接改写这个文件：如果保存中途出错或断电，文件里可能新旧记录混在一起，"
            "下次启动时程序会指出来。\n"
            "无法保存 studentInfo.txt（写入磁盘）：读写设备出错。这个文件可能只写了一部分；"
            "修改还在程序中，下次保存成功时会完整写入。\n"
            "studentInfo.txt 在本程序运行期间被其他程序改动过，那个版本已另存为 " +
            kept[0] + "。\n"));
}

}  // namespace
