// Unit tests of the data file on the real disk, for what only a real file
// system has: folders and FIFOs in the file's place, permissions, the file
// size limit, and a file's times and renames by another program.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_file_fixture.h"
#include "platform/system.h"
#include "records/data_file.h"
#include "records/disk.h"
#include "records/node.h"
#include "records/record_event.h"
#include "records/record_state.h"
#include "toolkit.h"

namespace {

std::string fileBytes(const char* path) { return readWholeFile(path).value_or("<missing>"); }

// Each test runs in a fresh directory of its own on the real disk, with a
// record state of its own whose events it keeps.
class RealDiskDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }
  void TearDown() override { freeRecords(head); }

  int load(Disk& disk = systemDisk()) { return readFile(&head, disk, state); }
  int save(Disk& disk = systemDisk()) { return saveFile(&head, disk, state); }

  // Runs `body` in a child process and returns its exit status, or -1 when
  // it did not exit normally. The child must end with _exit.
  template <typename Body>
  static int inChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  ScratchDirectory scratch_;  // first made, last removed
  EventLog events;
  RecordState state{.events = events.sink()};
  Node head{};
};

// A folder or a FIFO that takes the data file's place during a run is left
// as it is: nothing is renamed over it, and the one event names it.
TEST_F(RealDiskDataFileTest, SaveOverAFolderOrAFifoFailsCleanly) {
  const struct {
    const char* what;
    std::function<void()> make;
    int error;
  } cases[] = {
      {"a folder",
       [] {
         std::filesystem::create_directory(kDataFileName);
         writeWholeFile(std::filesystem::path(kDataFileName) / "inside", "keep");
       },
       EISDIR},
      {"a FIFO", [] { ASSERT_EQ(::mkfifo(kDataFileName, 0600), 0); }, kErrorNotRegularFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    c.make();
    Node records{};
    appendRecords(records, 3);
    RecordState fresh;
    EventLog log;
    fresh.events = log.sink();
    EXPECT_EQ(saveFile(&records, systemDisk(), fresh), 0);
    EXPECT_EQ(log.events(),
              (std::vector<RecordEvent>{
                  {.kind = EventKind::kSaveFailed, .step = FileStep::kReplace, .error = c.error}}));
    EXPECT_FALSE(std::filesystem::is_regular_file(kDataFileName));
    if (std::filesystem::is_directory(kDataFileName)) {
      EXPECT_EQ(readWholeFile(std::filesystem::path(kDataFileName) / "inside"), "keep");
    }
    EXPECT_EQ(directoryEntries(), kJustTheFile);
    freeRecords(records);
  }
}

// A save in a directory the program may not write to, of a file it may not
// write either. Root may write anywhere, so a root test run drops to an
// ordinary user in the child.
TEST_F(RealDiskDataFileTest, SaveInAReadOnlyDirectoryFailsCleanly) {
  const std::string old = ann + "\n";
  writeWholeFile(kDataFileName, old);
  appendRecords(head, 3);
  ASSERT_EQ(::chmod(kDataFileName, 0444), 0);  // else its owner would get it written in place
  ASSERT_EQ(::chmod(scratch_.path().c_str(), 0555), 0);

  constexpr int kCannotDropRoot = 77;
  const int status = inChild([this] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return kCannotDropRoot;
    if (save() != 0) return 1;
    const RecordEvent failed{.kind = EventKind::kSaveFailed, .step = FileStep::kWriteAccess, .error = EACCES};
    return events.events() == std::vector<RecordEvent>{failed} ? 0 : 2;
  });
  if (status == kCannotDropRoot) GTEST_SKIP() << "cannot run as an ordinary user";
  EXPECT_EQ(status, 0) << "1: the save succeeded; 2: not the one event expected";
  EXPECT_EQ(fileBytes(kDataFileName), old);
  EXPECT_EQ(directoryEntries(), kJustTheFile);
}

TEST_F(RealDiskDataFileTest, SavePastTheFileSizeLimitFailsCleanly) {
  const std::string old = ann + "\n" + bob + "\n";
  writeWholeFile(kDataFileName, old);
  appendRecords(head, 3000);  // about 80 KB

  const int status = inChild([this] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    limit.rlim_cur = rlim_t{16} * 1024;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    if (save() != 0) return 1;
    const RecordEvent failed{.kind = EventKind::kSaveFailed, .step = FileStep::kWrite, .error = EFBIG};
    return events.events() == std::vector<RecordEvent>{failed} ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1: the save succeeded; 2: not the one event expected; 3: no limit set";
  EXPECT_EQ(fileBytes(kDataFileName), old);
  EXPECT_EQ(directoryEntries(), kJustTheFile);
}

TEST_F(RealDiskDataFileTest, SaveKeepsTheOldFilesPermissions) {
  struct UmaskGuard {
    mode_t old = ::umask(077);
    ~UmaskGuard() { ::umask(old); }
  } umaskGuard;
  appendRecords(head, 2);

  EXPECT_EQ(save(), 1);  // a new file: 0666 less the umask
  struct stat info {};
  ASSERT_EQ(::stat(kDataFileName, &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600U);

  for (const mode_t mode : {0640, 0604, 0660}) {
    ASSERT_EQ(::chmod(kDataFileName, mode), 0);
    EXPECT_EQ(save(), 1);
    ASSERT_EQ(::stat(kDataFileName, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
}

TEST_F(RealDiskDataFileTest, ADirectoryInPlaceOfTheFileStopsEverySave) {
  std::filesystem::create_directory(kDataFileName);
  load();
  EXPECT_EQ(head.next, nullptr);
  EXPECT_EQ(events.size(), 1U);
  EXPECT_TRUE(state.target.keepFile);

  // Even once the directory is gone, this run does not write the file.
  std::filesystem::remove(kDataFileName);
  appendRecords(head, 1);
  events.clear();
  EXPECT_EQ(save(), 0);
  EXPECT_EQ(events.events(), std::vector<RecordEvent>{kSaveRefused});
  EXPECT_TRUE(directoryEntries().empty());
}

// What another program may do to the file between two saves of this run.
// Only a change of its content is one: a touch, or the same text written
// again, in place or as a new file, is not, and makes no copy.
TEST_F(RealDiskDataFileTest, AChangeBehindTheProgramsBackIsJudgedByItsContent) {
  const auto touch = [] {
    const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, {.tv_sec = 2000000000, .tv_nsec = 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, kDataFileName, times, 0), 0);
  };
  const auto rewrite = [](const std::string& text) {
    return [text] { writeWholeFile(kDataFileName, text); };
  };
  const auto renameOver = [](const std::string& text) {
    return [text] {
      writeWholeFile("edited.tmp", text);
      std::filesystem::rename("edited.tmp", kDataFileName);
    };
  };
  const std::string saved = dataFileOf({ann, bob});
  const std::string sameSize = dataFileOf({ann, "2 Bob M 1 2 3 7"});
  const struct {
    const char* name;
    std::function<void()> change;
    std::optional<std::string> kept;  // the version kept first, if any
  } cases[] = {
      {"a touch", touch, std::nullopt},
      {"the same text written in place", rewrite(saved), std::nullopt},
      {"the same text in a new file renamed over it", renameOver(saved), std::nullopt},
      {"a text of another size", rewrite(dataFileOf({ann})), dataFileOf({ann})},
      {"a text of the same size", renameOver(sameSize), sameSize},
      {"a text of the same size, then a touch",
       [&] {
         rewrite(sameSize)();
         touch();
       },
       sameSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freeRecords(head);
    for (const std::string& name : directoryEntries()) std::filesystem::remove(name);
    state = RecordState{.events = events.sink()};
    writeWholeFile(kDataFileName, ann + "\n");
    ASSERT_EQ(load(), 1);
    head.next->next = new Node(nodeOf({2, "Bob", "M", 1, 2, 3, 6}));
    ASSERT_EQ(save(), 1);
    ASSERT_EQ(fileBytes(kDataFileName), saved);
    events.clear();

    c.change();
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(fileBytes(kDataFileName), saved);
    if (c.kept) {
      ASSERT_EQ(events.size(), 1U);
      EXPECT_EQ(events[0].kind, EventKind::kKeptOtherVersion);
      EXPECT_EQ(fileBytes(std::string(events[0].stored).c_str()), *c.kept);
      EXPECT_EQ(directoryEntries().size(), 2U);
    } else {
      EXPECT_TRUE(events.empty()) << events[0];
      EXPECT_EQ(directoryEntries(), kJustTheFile);
    }
  }
}

// Makes the data file's modification time a whole second long past, so that
// every save reads it again to judge it (a time of whole seconds cannot show
// a change), whatever the time a busy machine takes between the calls.
void giveTheDataFileAWholeSecond() {
  const timespec times[2] = {{.tv_sec = 1767225600, .tv_nsec = 0}, {.tv_sec = 1767225600, .tv_nsec = 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, kDataFileName, times, 0), 0);
}

// A save in place (the file has a second name) fails; then a colleague
// rewrites the file through that other name. The next save keeps the
// colleague's version as a ".changed-..." copy and says so, whichever way
// the save failed; without the edit, what the failed save left is the
// program's own writing, and the next save writes the file whole and says
// nothing. After a failure that leaves the file unreadable it is judged by
// its facts; one that cannot even be looked at is kept as another version
// either way, so that nothing is written over unseen.
TEST_F(RealDiskDataFileTest, AnEditThroughASecondNameAfterAFailedSaveInPlaceIsKept) {
  const struct {
    const char* name;
    std::vector<FaultyDisk::Fault> faults;
    EventKind kind;
    bool keptUnedited;  // the unedited file is kept as another version too
  } cases[] = {
      {"the file cannot be opened", {{DiskCall::kOpenForUpdate, 1, EACCES}}, EventKind::kSaveFailed, false},
      {"the marked length cannot be flushed", {{DiskCall::kSync, 1, EIO}}, EventKind::kSaveFailed, false},
      {"the write fails half-way", {{DiskCall::kWrite, 1, EIO}}, EventKind::kSaveFailedInPlace, false},
      {"the written text cannot be flushed",
       {{DiskCall::kSync, 2, EIO}},
       EventKind::kSaveFailedInPlace,
       false},
      {"the mark cannot be cut off", {{DiskCall::kResize, 2, EIO}}, EventKind::kSaveFailedInPlace, false},
      // The first read is the save's look at the file before it writes.
      {"the write fails, and the file cannot be read after",
       {{DiskCall::kWrite, 1, EIO}, {DiskCall::kOpenForRead, 2, EIO}},
       EventKind::kSaveFailedInPlace,
       false},
      {"the write fails, and the file cannot be looked at after",
       {{DiskCall::kWrite, 1, EIO}, {DiskCall::kInspect, 2, EIO}},
       EventKind::kSaveFailedInPlace,
       true},
  };
  const std::string colleague = "7 Zed M 1 1 1 3\n";
  for (const auto& c : cases) {
    for (const bool edited : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (edited ? ", then edited" : ", not edited"));
      freeRecords(head);
      for (const std::string& name : directoryEntries()) std::filesystem::remove(name);
      events.clear();
      state = RecordState{.events = events.sink()};
      writeWholeFile(kDataFileName, ann + "\n");
      giveTheDataFileAWholeSecond();
      std::filesystem::create_hard_link(kDataFileName, "other-name.txt");
      ASSERT_EQ(load(), 1);
      appendRecords(head, 50);
      const std::string list = dataFileOf(recordLines(head));

      FaultyDisk failing(systemDisk(), c.faults);
      EXPECT_EQ(save(failing), 0);
      ASSERT_EQ(events.size(), 2U);
      EXPECT_EQ(events[0].kind, EventKind::kNotAtomic);
      EXPECT_EQ(events[1].kind, c.kind) << events[1];
      const std::string left = fileBytes(kDataFileName);
      if (edited) writeWholeFile("other-name.txt", colleague);

      events.clear();
      EXPECT_EQ(save(), 1);
      EXPECT_EQ(fileBytes(kDataFileName), list);
      EXPECT_EQ(fileBytes("other-name.txt"), list);  // still the same file
      if (edited || c.keptUnedited) {
        ASSERT_EQ(events.size(), 1U);
        EXPECT_EQ(events[0].kind, EventKind::kKeptOtherVersion);
        EXPECT_EQ(fileBytes(std::string(events[0].stored).c_str()), edited ? colleague : left);
        EXPECT_EQ(directoryEntries().size(), 3U);
      } else {
        EXPECT_TRUE(events.empty()) << events[0];
        EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"other-name.txt", kDataFileName}));
      }
    }
  }
}

// A same-size edit that gives the file a new modification time, a minute
// after the program last looked at it, long after the file's last change:
// only the time shows it, and the save keeps that version first.
TEST_F(RealDiskDataFileTest, ASameSizeEditAMinuteAfterTheLastLookIsKept) {
  // Last changed long past, and loaded: the save has no reason to read the
  // file again but its time.
  const std::string loaded = dataFileOf({ann, bob});
  writeWholeFile(kDataFileName, loaded);
  const timespec past[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, {.tv_sec = 1767225600, .tv_nsec = 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, kDataFileName, past, 0), 0);
  ASSERT_EQ(load(), 1);
  ASSERT_TRUE(state.seen.has_value());
  appendRecords(head, 1);
  const std::string list = dataFileOf(recordLines(head));

  const std::string edited = dataFileOf({ann, "2 Bob M 1 2 3 7"});
  ASSERT_EQ(edited.size(), loaded.size());
  writeWholeFile(kDataFileName, edited);
  const std::int64_t minuteLater = state.seen->at + std::int64_t{60} * 1000 * 1000 * 1000;
  const timespec later[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                             {.tv_sec = minuteLater / 1000000000, .tv_nsec = minuteLater % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, kDataFileName, later, 0), 0);
  EXPECT_EQ(save(), 1);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].kind, EventKind::kKeptOtherVersion);
  EXPECT_EQ(fileBytes(std::string(events[0].stored).c_str()), edited);
  EXPECT_EQ(fileBytes(kDataFileName), list);
}

}  // namespace
