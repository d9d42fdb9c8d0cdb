// The data file on file systems unlike the usual one, mounted for the test:
// FAT through FUSE, which keeps no permissions or owners, and a tmpfs with
// room for data but no file slot (inode) left. Each needs root to mount and
// skips, saying why, where it cannot.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;

const std::string kAlice = "1001 Alice F 90 85 77 252\n";
const std::string kBob = "1002 Bob M 60 70 80 210\n";
const std::string kAddBob = "1 1002 Bob M 60 70 80 0";

// The shell's quoting of `path`.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// True when the shell command `command` succeeds; its output is dropped.
bool succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A folder of a scratch directory to mount a file system on, unmounted by
// `unmount` (a shell command given the folder) when the object goes.
class MountPoint {
 public:
  explicit MountPoint(std::string unmount) : unmount_(std::move(unmount)) { fs::create_directory(path()); }
  ~MountPoint() {
    if (mounted_) succeeds(unmount_ + " " + quoted(path()));
  }
  MountPoint(const MountPoint&) = delete;
  MountPoint& operator=(const MountPoint&) = delete;

  fs::path scratch() const { return scratch_.path(); }
  fs::path path() const { return scratch_.path() / "mounted"; }
  /// Runs the shell command `command`, which mounts a file system here.
  /// Returns false when it fails.
  bool mount(const std::string& command) {
    mounted_ = succeeds(command);
    return mounted_;
  }

 private:
  ScratchDirectory scratch_{{.enter = false}};  // first made, last removed
  std::string unmount_;
  bool mounted_ = false;
};

// (The mount is for the program built here.)
TEST_IN_MODES(kNativeModes, FileSystems, FatThroughFuseKeepsNoPermissionsAndTheSaveGoesOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  if (!succeeds("command -v fusefat") || !succeeds("command -v mkfs.vfat")) {
    GTEST_SKIP() << "no fusefat or mkfs.vfat (Debian: fusefat, dosfstools)";
  }
  MountPoint fat("fusermount -u");
  const fs::path image = fat.scratch() / "fat.img";
  { std::ofstream(image, std::ios::binary).flush(); }
  fs::resize_file(image, 4 * 1024 * 1024);
  ASSERT_TRUE(succeeds("mkfs.vfat " + quoted(image)));
  if (!fat.mount("fusefat -o rw+ " + quoted(image) + " " + quoted(fat.path()))) {
    GTEST_SKIP() << "fusefat could not mount (no /dev/fuse?)";
  }
  const fs::path data = fat.path() / "studentInfo.txt";
  ASSERT_TRUE(writeWholeFile(data, kAlice));

  const RunResult run =
      runProgram({.input = "1 1002 Bob M 60 70 80 1 1 1003 Cid M 1 1 1 0", .directory = fat.path()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(readWholeFile(data), "1003 Cid M 1 1 1 3\n" + kBob + kAlice);
  EXPECT_EQ(run.err.find(shown("无法保存")), std::string::npos) << run.err;
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(directoryEntries(fat.path()),
            (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
}

// (The mount is for the program built here.)
TEST_IN_MODES(kNativeModes, FileSystems, NoFileSlotLeftIsSaidAsSuch) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  MountPoint tmpfs("umount");
  if (!tmpfs.mount("mount -t tmpfs -o size=4m,nr_inodes=16 gradebook-test " + quoted(tmpfs.path()))) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  const fs::path data = tmpfs.path() / "studentInfo.txt";
  ASSERT_TRUE(writeWholeFile(data, kAlice));
  ASSERT_TRUE(writeWholeFile(tmpfs.path() / "studentInfo.txt.lock", ""));
  // Every other file slot taken, by empty files: the space stays free.
  for (int i = 0; i < 100; ++i) {
    const int file = ::open((tmpfs.path() / ("slot" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644);
    if (file < 0) break;
    ::close(file);
  }

  const RunResult run = runProgram({.input = kAddBob, .directory = tmpfs.path()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(readWholeFile(data), kAlice);
  EXPECT_TRUE(run.err.starts_with(
      shown("无法保存 studentInfo.txt（创建临时文件）：磁盘上无法再新建文件（文件数已达上限）。")))
      << run.err;
}

}  // namespace
