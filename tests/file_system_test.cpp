// The data file on file systems unlike the usual one, mounted for the test:
// FAT through FUSE, which keeps no permissions or owners, exFAT through FUSE,
// which cannot reserve space, a tmpfs with room for data but no file slot
// (inode) left, and a data file that is a bind mount of its own, which no
// rename can replace. Each needs root to mount and skips, saying why, where
// it cannot.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
const std::string kAddBob = "1 1002 Bob M 60 70 80 0";
// Two saves: Bob added, then Cid.
const std::string kAddBobAndCid = "1 1002 Bob M 60 70 80 1 1 1003 Cid M 1 1 1 0";

// The shell's quoting of `path`.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// True when the shell command `command` succeeds; its output is dropped.
bool succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The first line of what the shell command `command` writes, when it succeeds.
std::optional<std::string> firstLineOf(const std::string& command) {
  FILE* out = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (out == nullptr) return std::nullopt;
  std::string line;
  for (int c = std::fgetc(out); c != EOF && c != '\n'; c = std::fgetc(out))
    line.push_back(static_cast<char>(c));
  if (::pclose(out) != 0) return std::nullopt;
  return line;
}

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

// exFAT through FUSE (a USB stick), which has no way to reserve space, in a
// folder that takes no new file: the save in place writes the NUL mark's
// space itself (glibc's posix_fallocate failed every such save of a file of
// 4 KB or more with EBADF).
// (The mount is for the program built here.)
TEST_IN_MODES(kNativeModes, FileSystems, ExfatThroughFuseInAFolderThatTakesNoNewFileSavesALongFileInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  if (const std::string why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  if (!succeeds("command -v mount.exfat-fuse") || !succeeds("command -v mkfs.exfat")) {
    GTEST_SKIP() << "no mount.exfat-fuse or mkfs.exfat (Debian: exfat-fuse, exfatprogs)";
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  MountPoint exfat("fusermount -u");
  const fs::path image = exfat.scratch() / "exfat.img";
  { std::ofstream(image, std::ios::binary).flush(); }
  fs::resize_file(image, 8 * 1024 * 1024);
  ASSERT_TRUE(succeeds("mkfs.exfat " + quoted(image)));
  // exfat-fuse mounts block devices only: the image through a loop device,
  // let go at once, so that it goes when the mount does.
  const std::optional<std::string> loop = firstLineOf("losetup -f --show " + quoted(image));
  if (!loop || loop->empty()) GTEST_SKIP() << "no loop device for the image (losetup -f)";
  // The folder and the file of user 65534: the folder r-xr-xr-x, the file
  // rw-r--r--, so the program, run as that user, may write the file but not
  // add one beside it.
  const bool mounted = exfat.mount("mount.exfat-fuse -o uid=65534,gid=65534,dmask=0222,fmask=0022 " +
                                   quoted(fs::path(*loop)) + " " + quoted(exfat.path()));
  succeeds("losetup -d " + quoted(fs::path(*loop)));
  if (!mounted) GTEST_SKIP() << "exfat-fuse could not mount";
  const fs::path data = exfat.path() / "studentInfo.txt";
  ASSERT_TRUE(writeWholeFile(data, fourKilobyteDataFile()));

  const RunResult run = runProgram({.input = kAddBobAndCid, .asNobody = true, .directory = exfat.path()});
  ASSERT_EQ(run.failure, "");
  EXPECT_TRUE(readWholeFile(data) == "1003 Cid M 1 1 1 3\n" + kBob + fourKilobyteDataFile())
      << "not the new list";
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(
      run.err,
      shown("无法锁定 studentInfo.txt（没有权限），本次运行不能阻止另一个 gradebook 同时改写它。\n"
            "studentInfo.txt 所在的文件夹不允许新建文件，所以保存时直接改写这个文件：如果保存中途出错或断电，"
            "文件里可能新旧记录混在一起，下次启动时程序会指出来。\n"));
  EXPECT_EQ(directoryEntries(exfat.path()), std::vector<std::string>{"studentInfo.txt"});
}

// A data file mounted over a file of its own (as `docker run -v
// …/studentInfo.txt:…` shares one): no rename can replace it (EBUSY), so each
// save writes it in place, said once, and leaves no new file.
// (The mount is for the program built here.)
TEST_IN_MODES(kNativeModes, FileSystems, ABindMountedDataFileIsSavedInPlaceAndSaidOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  ScratchDirectory scratch({.enter = false});
  ASSERT_FALSE(scratch.path().empty());
  const fs::path shared = scratch.path() / "shared.txt";  // the file shared, elsewhere
  const fs::path folder = scratch.path() / "class";
  const fs::path data = folder / "studentInfo.txt";
  fs::create_directory(folder);
  ASSERT_TRUE(writeWholeFile(shared, kAlice));
  ASSERT_TRUE(writeWholeFile(data, ""));
  if (!succeeds("mount --bind " + quoted(shared) + " " + quoted(data)))
    GTEST_SKIP() << "cannot bind-mount here";
  const RunResult run = runProgram({.input = kAddBobAndCid, .directory = folder});
  const bool unmounted = succeeds("umount " + quoted(data));
  ASSERT_EQ(run.failure, "");
  EXPECT_TRUE(unmounted);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(readWholeFile(shared), "1003 Cid M 1 1 1 3\n" + kBob + kAlice);
  EXPECT_EQ(
      run.err,
      shown(
          "studentInfo.txt "
          "是单独挂载到这里的（例如与容器共享的文件），系统不允许用新文件替换它，所以保存时直接改写这个文件："
          "如果保存中途出错或断电，文件里可能新旧记录混在一起，下次启动时程序会指出来。\n"));
  EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
}

}  // namespace
