// The data file in a world that touches it too: a second copy of the program,
// a copy killed mid-run, links, owners and groups, read-only files and
// folders, and editors that change the file while the program runs. Each
// test runs the built program and checks that no record is lost and that
// the file stays what it was: the same file, owner, group and permissions.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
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
    "studentInfo.txt 正被另一个运行中的 gradebook 使用。请先关闭那一个，再启动本程序。\n";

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
  ScratchDirectory scratch_{{.enter = false, .captureEvents = false}};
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
  const std::vector<std::string> others = {
      "studentInfo.txt.tmp-notes",  "studentInfo.txt.tmp-AbC1234",
      "studentInfo.txt.tmp-ab_123", "my-studentInfo.txt.tmp-AbC123",
      "studentInfo.txt.tmp-",       "studentInfo.txt.changed-20261221-090000"};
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
      shown("studentInfo.txt 不存在，但有一次保存中断时留下的文件，已保留为 studentInfo.txt.kept-AbC123："
            "其中可能有最近的记录，但不一定完整。本次运行从空白开始；"
            "要用那些记录，请退出本程序，查看该文件后把它改名为 studentInfo.txt。\n"));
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
    const std::string firstLine = run.err.substr(0, run.err.find('\n'));
    EXPECT_NE(firstLine.find(shown("studentInfo.txt：同名的目录已存在。")), std::string::npos) << run.err;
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
        "studentInfo.txt（替换原文件）：同名的目录已存在。修改仍在内存中，下次保存成功时会一并写入。\n")))
        << run.err;
    EXPECT_TRUE(fs::is_directory(data()));
    EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
  }
}

TEST_F(SharedFile, ASymbolicLinkIsFollowedAndStaysALink) {
  if (onWindows()) GTEST_SKIP() << "the Windows program uses the name as it is";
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

TEST_F(SharedFile, ALinkToAMissingFileIsNeverReplaced) {
  if (onWindows()) GTEST_SKIP() << "the Windows program uses the name as it is";
  fs::create_symlink("stick/grades.txt", data());  // the stick is not plugged in

  const RunResult run = runProgram({.input = kAddBob + std::string(" "), .directory = dir()});
  ASSERT_EQ(run.failure, "");
  ASSERT_TRUE(fs::is_symlink(data()));
  EXPECT_EQ(fs::read_symlink(data()), "stick/grades.txt");
  EXPECT_FALSE(fs::exists(dir() / "stick"));
  // One line names the link's target; the add's save is refused.
  const std::string said = shown(
      "studentInfo.txt 是指向 stick/grades.txt 的链接，但那个文件不存在（例如所在的盘没有接上）。"
      "为免覆盖其中的记录，本次运行不会改写该文件。\n");
  EXPECT_TRUE(run.err.starts_with(said)) << run.err;
  EXPECT_NE(run.err.find(shown("未保存 studentInfo.txt")), std::string::npos) << run.err;
}

TEST_F(SharedFile, AHardLinkedFileIsWrittenInPlaceAndKeepsItsOtherName) {
  if (onWindows()) GTEST_SKIP() << "Wine's files have one name";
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
      shown("studentInfo.txt 有多个硬链接，因此保存时直接改写原文件：保存中途出错时，该文件可能不完整。\n"));
}

TEST_F(SharedFile, AReadOnlyFileIsNeverWritten) {
  // Under Wine a file without write permission has the read-only attribute.
  ASSERT_TRUE(writeWholeFile(data(), kAlice));
  fs::permissions(data(), fs::perms(0444));

  const RunResult run = runProgram({.input = kAddBob, .asNobody = !onWindows(), .directory = dir()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(readWholeFile(data()), kAlice);
  EXPECT_EQ(statOf(data()).st_mode & 07777, 0444U);
  EXPECT_EQ(run.err.find(shown("无法保存 studentInfo.txt（原文件不可写入）：没有权限。")), 0U) << run.err;
}

TEST_F(SharedFile, AFolderThatTakesNoNewFileStillGetsItsWritableFileSaved) {
  if (onWindows()) GTEST_SKIP() << "a Windows folder has no permission bits to deny new files";
  if (!canRunAsNobody()) GTEST_SKIP() << "needs root to run as user 65534";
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
  EXPECT_EQ(run.err,
            shown("无法锁定 studentInfo.txt（没有权限），本次运行无法防止另一个 gradebook 同时改写它。\n"
                  "studentInfo.txt 所在的文件夹不允许新建文件，因此保存时直接改写原文件：保存中途出错时，"
                  "该文件可能不完整。\n"));
}

TEST_F(SharedFile, ASharedFileKeepsItsOwnerAndGroup) {
  if (onWindows()) GTEST_SKIP() << "Windows files have no POSIX owner and group";
  if (!canRunAsNobody()) GTEST_SKIP() << "needs root to give files owners";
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

TEST_F(SharedFile, TheBackupIsNoMoreReadableThanTheFile) {
  if (onWindows()) GTEST_SKIP() << "Windows files have no permission bits";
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

}  // namespace
