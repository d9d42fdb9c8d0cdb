// The POSIX disk where a file system refuses what most allow: permissions
// (FAT through FUSE answers fchmod with ENOSYS), access lists (ACLs) that a
// new file cannot be given, and what is not a plain file in the data file's
// place. This executable has fchmod and fsetxattr of its own, which the
// program's code, linked in statically, calls: each passes the call on to
// the system, or fails it as such a file system does.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "records/data_file.h"
#include "records/disk.h"
#include "records/node.h"
#include "records/record_event.h"
#include "records/record_state.h"
#include "toolkit.h"

namespace {

// How fchmod fails while a test says so: it gives the file `madeMode` (what
// the file system gives every file) and fails with `error`.
struct ModeRefusal {
  int error;
  mode_t madeMode;
};
std::optional<ModeRefusal> modeRefusal;

// The error with which fsetxattr fails while a test says so.
int aclRefusal = 0;

}  // namespace

extern "C" int fchmod(int fd, mode_t mode) {
  if (modeRefusal) {
    ::syscall(SYS_fchmod, fd, modeRefusal->madeMode);
    errno = modeRefusal->error;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (aclRefusal != 0) {
    errno = aclRefusal;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

namespace {

const std::string kAlice = "1001 Alice F 90 85 77 252\n";
const std::string kBob = "1002 Bob M 60 70 80 210\n";

mode_t modeOf(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 ? (info.st_mode & 07777) : 0;
}

ino_t inodeOf(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 ? info.st_ino : 0;
}

// The output of a shell command, or nothing when it failed.
std::optional<std::string> commandOutput(const std::string& command) {
  const std::string out = "command-output";
  if (std::system((command + " >" + out + " 2>/dev/null").c_str()) != 0) return std::nullopt;
  std::optional<std::string> text = readWholeFile(out);
  std::remove(out.c_str());
  return text;
}

class PosixDiskTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }
  void TearDown() override {
    modeRefusal.reset();
    aclRefusal = 0;
    freeRecords(head);
  }

  // The data file holding Alice with `mode`; Bob added in memory, for a save.
  void prepare(mode_t mode) {
    ASSERT_TRUE(writeWholeFile("studentInfo.txt", kAlice));
    ASSERT_EQ(::chmod("studentInfo.txt", mode), 0);
    ASSERT_EQ(readFile(&head, systemDisk(), state), 1);
    Node* bob = new Node(nodeOf({1002, "Bob", "M", 60, 70, 80, 210}));
    bob->next = head.next;
    head.next = bob;
  }

  ScratchDirectory scratch_;
  EventLog events;
  RecordState state{.events = events.sink()};
  Node head{};
};

// A file system that keeps no permissions refuses fchmod: the save goes on
// when the file as made lets no more people in than the old one, and is
// refused, the old file as it was, when it would let more in.
TEST_F(PosixDiskTest, AFileSystemWithoutPermissionsStillSavesButNeverOpensTheFileWider) {
  const struct {
    const char* name;
    int error;
    mode_t oldMode;
    mode_t madeMode;  // what the file system gives every file
    bool saved;
  } cases[] = {
      {"FAT through FUSE: ENOSYS, every file 0700", ENOSYS, 0700, 0700, true},
      {"EOPNOTSUPP, every file 0644", EOPNOTSUPP, 0644, 0644, true},
      {"EPERM, the new file narrower", EPERM, 0640, 0600, true},
      {"ENOSYS, every file 0777, the old one 0600", ENOSYS, 0600, 0777, false},
      {"EPERM, the new file readable by the group", EPERM, 0600, 0640, false},
      {"EIO is no missing feature", EIO, 0600, 0600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freeRecords(head);
    events.clear();
    state = RecordState{.events = events.sink()};
    prepare(c.oldMode);
    modeRefusal = ModeRefusal{c.error, c.madeMode};
    EXPECT_EQ(saveFile(&head, systemDisk(), state), c.saved ? 1 : 0);
    modeRefusal.reset();
    if (c.saved) {
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(readWholeFile("studentInfo.txt"), kBob + kAlice);
      EXPECT_EQ(modeOf("studentInfo.txt"), c.madeMode);
    } else {
      EXPECT_EQ(events.events(),
                (std::vector<RecordEvent>{
                    {.kind = EventKind::kSaveFailed, .step = FileStep::kCreateTemp, .error = c.error}}));
      EXPECT_EQ(readWholeFile("studentInfo.txt"), kAlice);
      EXPECT_EQ(modeOf("studentInfo.txt"), c.oldMode);
    }
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"studentInfo.txt"});
  }
}

// A file shared through an access list keeps it: copied to the new file, or,
// where the new file cannot take it, kept by writing the file in place.
TEST_F(PosixDiskTest, AnAccessListIsCopiedOrKeptInPlace) {
  prepare(0640);
  if (!commandOutput("setfacl -m u:65534:rw studentInfo.txt")) {
    GTEST_SKIP() << "no setfacl (Debian: acl) or no ACLs on this file system";
  }
  const std::optional<std::string> acl = commandOutput("getfacl -c -n studentInfo.txt");
  ASSERT_TRUE(acl.has_value());
  ASSERT_NE(acl->find("user:65534:rw-"), std::string::npos) << *acl;
  const mode_t mode = modeOf("studentInfo.txt");  // its group bits are the list's mask

  {
    SCOPED_TRACE("copied to the new file");
    const ino_t before = inodeOf("studentInfo.txt");
    EXPECT_EQ(saveFile(&head, systemDisk(), state), 1);
    EXPECT_TRUE(events.empty());
    EXPECT_NE(inodeOf("studentInfo.txt"), before);  // a new file took its place
    EXPECT_EQ(commandOutput("getfacl -c -n studentInfo.txt"), acl);
    EXPECT_EQ(modeOf("studentInfo.txt"), mode);
  }
  {
    SCOPED_TRACE("the new file cannot take it");
    aclRefusal = EOPNOTSUPP;
    const ino_t before = inodeOf("studentInfo.txt");
    EXPECT_EQ(saveFile(&head, systemDisk(), state), 1);
    EXPECT_EQ(saveFile(&head, systemDisk(), state), 1);
    aclRefusal = 0;
    // Said once, for two saves.
    EXPECT_EQ(events.events(),
              (std::vector<RecordEvent>{{.kind = EventKind::kNotAtomic, .reason = InPlaceReason::kAcl}}));
    EXPECT_EQ(inodeOf("studentInfo.txt"), before);  // written in place
    EXPECT_EQ(readWholeFile("studentInfo.txt"), kBob + kAlice);
    EXPECT_EQ(commandOutput("getfacl -c -n studentInfo.txt"), acl);
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"studentInfo.txt"});
  }
  {
    SCOPED_TRACE("a copy beside it that cannot take it is not made");
    aclRefusal = EOPNOTSUPP;
    FileHandle handle = -1;
    EXPECT_EQ(systemDisk().createNew("studentInfo.txt.bak", "studentInfo.txt", handle), kErrorAclNotKept);
    aclRefusal = 0;
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"studentInfo.txt"});
    ASSERT_EQ(systemDisk().createNew("studentInfo.txt.bak", "studentInfo.txt", handle), 0);
    EXPECT_EQ(systemDisk().close(handle), 0);
    EXPECT_EQ(commandOutput("getfacl -c -n studentInfo.txt.bak"), acl);
  }
}

// A folder's default access list gives a new file one; a file that had none
// gets none from a save, so that it is never open to more people than before.
TEST_F(PosixDiskTest, AFileWithoutAnAccessListGetsNoneFromItsFolder) {
  prepare(0600);
  if (!commandOutput("setfacl -d -m u:65534:rw .")) {
    GTEST_SKIP() << "no setfacl (Debian: acl) or no access lists on this file system";
  }
  const std::optional<std::string> before = commandOutput("getfacl -c -n studentInfo.txt");
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(saveFile(&head, systemDisk(), state), 1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(readWholeFile("studentInfo.txt"), kBob + kAlice);
  EXPECT_EQ(commandOutput("getfacl -c -n studentInfo.txt"), before);
  EXPECT_EQ(modeOf("studentInfo.txt"), 0600U);
}

// Opening what is not a plain file, to read it or to write it, never waits
// on it.
TEST_F(PosixDiskTest, WhatIsNoPlainFileIsNotOpened) {
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);  // no writer: a blocking open would wait for ever
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  for (const char* path : {"fifo", "folder", "/dev/null"}) {
    SCOPED_TRACE(path);
    FileHandle handle = -1;
    EXPECT_EQ(systemDisk().openForRead(path, handle), kErrorNotRegularFile);
    EXPECT_NE(systemDisk().openForUpdate(path, handle), 0);
    FileFacts facts;
    ASSERT_EQ(systemDisk().inspect(path, facts), 0);
    EXPECT_FALSE(facts.regular());
  }
  FileFacts facts;
  ASSERT_EQ(systemDisk().inspect("fifo", facts), 0);
  EXPECT_EQ(facts.kind, FileKind::kFifo);
  ASSERT_EQ(systemDisk().inspect("folder", facts), 0);
  EXPECT_EQ(facts.kind, FileKind::kFolder);
  ASSERT_EQ(systemDisk().inspect("/dev/null", facts), 0);
  EXPECT_EQ(facts.kind, FileKind::kDevice);
  // A plain file opened so reads as usual: the open was made blocking again.
  ASSERT_TRUE(writeWholeFile("plain", kAlice));
  FileHandle handle = -1;
  ASSERT_EQ(systemDisk().openForRead("plain", handle), 0);
  EXPECT_EQ(::fcntl(static_cast<int>(handle), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(systemDisk().close(handle), 0);
}

}  // namespace
