// Unit tests of the copies the data file's load and save keep, on a disk in
// memory: the backup of a damaged file and the earlier backups it keeps, and
// the version another program made, copied before a save writes over it.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data_file_fixture.h"
#include "records/data_file.h"
#include "records/disk.h"
#include "records/node.h"
#include "records/record_event.h"
#include "records/record_state.h"
#include "toolkit.h"

namespace {

TEST_F(DataFileTest, NoBackupMeansNoSave) {
  const std::string damaged = ann + "\n2 Bob M x 2 3 6\n";
  writeWholeFile(kDataFileName, damaged);
  FaultyDisk disk(files, {{DiskCall::kCreateTemp, 1, ENOSPC}});
  EXPECT_EQ(load(disk), 1);
  EXPECT_TRUE(disk.fired());
  EXPECT_EQ(recordLines(head), std::vector<std::string>{ann});
  const RecordEvent backupFailed{
      .kind = EventKind::kBackupFailed, .step = FileStep::kCreateTemp, .error = ENOSPC};
  EXPECT_EQ(events.events(), (std::vector<RecordEvent>{skipped(2), backupFailed}));

  events.clear();
  EXPECT_EQ(save(), 0);
  EXPECT_EQ(events.events(), std::vector<RecordEvent>{kSaveRefused});
  EXPECT_EQ(fileBytes(kDataFileName), damaged);
  EXPECT_EQ(directoryEntries(), kJustTheFile);
}

// True for "studentInfo.txt.bak-YYYYMMDD-HHMMSS", with "-2", "-3"... after it.
bool isEarlierBackupName(const std::string& name) {
  const std::string prefix = std::string(kBackupFileName) + "-";
  if (!name.starts_with(prefix)) return false;
  const std::string rest = name.substr(prefix.size());
  if (rest.size() < 15 || rest[8] != '-') return false;
  for (std::size_t i = 0; i < 15; ++i) {
    if (i != 8 && (rest[i] < '0' || rest[i] > '9')) return false;
  }
  return rest.size() == 15 || (rest[15] == '-' && rest.size() > 16);
}

// Every damaged load makes a backup, and none destroys one: the earlier
// backup is first copied to a name of its own, so that each damaged version
// of the file is kept.
TEST_F(DataFileTest, ALaterBackupKeepsTheEarlierOneUnderANameOfItsOwn) {
  const std::vector<std::string> damaged = {ann + "\n2 Bob M x 2 3 6\n", ann + "\n3 Cy M 1 y 1 3\n",
                                            ann + "\nz\n"};
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    writeWholeFile(kDataFileName, damaged[i]);
    events.clear();
    ASSERT_EQ(load(), 1);
    freeRecords(head);
    EXPECT_FALSE(state.target.keepFile);
    ASSERT_EQ(events.size(), i == 0 ? 2U : 3U);
    EXPECT_EQ(events[0], skipped(2));
    if (i > 0) {
      EXPECT_EQ(events[1].kind, EventKind::kKeptEarlierBackup);
      const std::string copy(events[1].stored);
      EXPECT_TRUE(isEarlierBackupName(copy)) << copy;
      EXPECT_EQ(fileBytes(copy.c_str()), damaged[i - 1]);
    }
    EXPECT_EQ(events.events().back(), kBackedUp);
    EXPECT_EQ(fileBytes(kBackupFileName), damaged[i]);
  }
  std::vector<std::string> kept;
  for (const std::string& name : directoryEntries()) {
    if (name == kDataFileName || name == kBackupFileName) continue;
    EXPECT_TRUE(isEarlierBackupName(name)) << name;
    kept.push_back(fileBytes(name.c_str()));
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{damaged[0], damaged[1]}));
}

// A damaged file is backed up once: loaded again while the backup holds it
// (the same length, then the same bytes), it makes no backup and keeps no
// earlier one, and one event says the backup holds it. A file of other
// bytes, of the same length or not, is backed up as before, the earlier
// backup kept.
TEST_F(DataFileTest, ADamagedFileIsBackedUpOnceForEachVersion) {
  const std::string damaged = ann + "\n2 Bob M x 2 3 6\n";
  const std::string sameLength = ann + "\n2 Bob M y 2 3 6\n";
  const std::string otherLength = ann + "\n2 Bob M xy 2 3 6\n";
  writeWholeFile(kDataFileName, damaged);
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(events.events(), (std::vector<RecordEvent>{skipped(2), kBackedUp}));
  const RecordEvent holds{.kind = EventKind::kBackupHoldsIt};
  for (int again = 0; again < 3; ++again) {
    SCOPED_TRACE(again);
    freeRecords(head);
    events.clear();
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(events.events(), (std::vector<RecordEvent>{skipped(2), holds}));
    EXPECT_FALSE(state.target.keepFile);
    EXPECT_EQ(directoryEntries(), (std::vector<std::string>{kDataFileName, kBackupFileName}));
    EXPECT_EQ(fileBytes(kBackupFileName), damaged);
  }
  std::string previous = damaged;
  for (const std::string& next : {sameLength, otherLength}) {
    SCOPED_TRACE(next);
    writeWholeFile(kDataFileName, next);
    freeRecords(head);
    events.clear();
    ASSERT_EQ(load(), 1);
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[1].kind, EventKind::kKeptEarlierBackup);
    EXPECT_EQ(fileBytes(std::string(events[1].stored)), previous);
    EXPECT_EQ(events[2], kBackedUp);
    EXPECT_EQ(fileBytes(kBackupFileName), next);
    previous = next;
  }
  EXPECT_EQ(directoryEntries().size(), 4U);
}

// The names of stamped copies, "<prefix>YYYYMMDD-HHMMSS", for each second
// from `from` to `to` by the local time, as the program stamps them.
std::vector<std::string> stampedNames(const std::string& prefix, std::time_t from, std::time_t to) {
  std::vector<std::string> names;
  for (std::time_t second = from; second <= to; ++second) {
    const std::tm* local = std::localtime(&second);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local);
    names.push_back(prefix + stamp);
  }
  return names;
}

// The first copy of each kind made in a second, an earlier backup kept and
// another program's version, is named with the time alone, with no "-N":
// its name is the stamp of a second between the clock read before and
// after it was made.
TEST_F(DataFileTest, TheFirstStampedCopyOfEachKindHasTheStampedNameAlone) {
  writeWholeFile(kBackupFileName, "the earlier backup\n");
  writeWholeFile(kDataFileName, ann + "\n2 Bob M x 2 3 6\n");
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(load(), 1);
  writeWholeFile(kDataFileName, "7 Zed M 1 1 1 3 and more, so that its size differs\n");
  ASSERT_EQ(save(), 1);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(events.size(), 4U);
  ASSERT_EQ(events[1].kind, EventKind::kKeptEarlierBackup);
  ASSERT_EQ(events[3].kind, EventKind::kKeptOtherVersion);
  const std::vector<std::string> earlier =
      stampedNames(std::string(kBackupFileName) + kEarlierBackupSuffix, before, after);
  const std::vector<std::string> changed =
      stampedNames(std::string(kDataFileName) + kChangedSuffix, before, after);
  EXPECT_NE(std::find(earlier.begin(), earlier.end(), events[1].stored), earlier.end()) << events[1].stored;
  EXPECT_NE(std::find(changed.begin(), changed.end(), events[3].stored), changed.end()) << events[3].stored;
}

TEST_F(DataFileTest, AFileChangedBehindTheProgramsBackIsCopiedFirstOrNotOverwritten) {
  writeWholeFile(kDataFileName, ann + "\n");
  ASSERT_EQ(load(), 1);
  writeWholeFile(kDataFileName, "7 Zed M 1 1 1 3 and more, so that its size differs\n");
  const std::string other = fileBytes(kDataFileName);

  // The copy cannot be made: nothing is written, the list stays, and the
  // next save tries again.
  FaultyDisk failing(files, {{DiskCall::kCreateNew, 1, ENOSPC}});
  EXPECT_EQ(save(failing), 0);
  EXPECT_EQ(events.events(),
            (std::vector<RecordEvent>{
                {.kind = EventKind::kKeepOtherFailed, .step = FileStep::kCreateCopy, .error = ENOSPC}}));
  EXPECT_EQ(fileBytes(kDataFileName), other);
  EXPECT_EQ(directoryEntries(), kJustTheFile);

  events.clear();
  EXPECT_EQ(save(), 1);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].kind, EventKind::kKeptOtherVersion);
  const std::string copy(events[0].stored);
  EXPECT_TRUE(copy.starts_with("studentInfo.txt.changed-")) << copy;
  EXPECT_EQ(fileBytes(copy.c_str()), other);
  EXPECT_EQ(fileBytes(kDataFileName), ann + "\n");

  // From then on the file is this run's again.
  events.clear();
  EXPECT_EQ(save(), 1);
  EXPECT_TRUE(events.empty()) << events[0];
}

// The calls with which a copy is made, as a run without faults makes them:
// the copy is the file created new, and its reading, writing, flushing and
// closing come after that.
struct CopyCall {
  DiskCall call;
  int k;  // the call's number among those of its kind
  FileStep step;
};
std::vector<CopyCall> callsOfTheCopy(const FaultyDisk& counter) {
  const std::vector<DiskCall>& history = counter.history();
  const auto created = std::find(history.begin(), history.end(), DiskCall::kCreateNew);
  std::vector<CopyCall> found;
  if (created == history.end()) return found;
  const auto numberOf = [&](std::vector<DiskCall>::const_iterator at) {
    return static_cast<int>(std::count(history.begin(), at + 1, *at));
  };
  auto sync = created;
  for (const auto& [call, step] :
       {std::pair{DiskCall::kRead, FileStep::kReadOriginal}, std::pair{DiskCall::kWrite, FileStep::kWrite},
        std::pair{DiskCall::kSync, FileStep::kSync}}) {
    const auto at = std::find(created, history.end(), call);
    if (at == history.end()) return {};
    if (call == DiskCall::kSync) sync = at;
    found.push_back({call, numberOf(at), step});
  }
  const auto closed = std::find(sync, history.end(), DiskCall::kClose);  // the copy's own close
  if (closed == history.end()) return {};
  found.push_back({DiskCall::kClose, numberOf(closed), FileStep::kCloseCopy});
  return found;
}

// The copy of a version that another program made fails at its read,
// write, flush or close: the save is not made, one event says why, and no
// half-made copy is left beside the data file, which is whole.
TEST_F(DataFileTest, AKeptVersionThatCannotBeMadeWholeLeavesOnlyTheDataFile) {
  const std::string other = "7 Zed M 1 1 1 3 and more, so that its size differs\n";
  const auto prepare = [&] {
    freeRecords(head);
    state = RecordState{.events = events.sink()};
    writeWholeFile(kDataFileName, ann + "\n");
    ASSERT_EQ(load(), 1);
    appendRecords(head, 1);
    writeWholeFile(kDataFileName, other);
    events.clear();
  };
  prepare();
  FaultyDisk counter(files);
  ASSERT_EQ(save(counter), 1);
  ASSERT_EQ(events.size(), 1U);
  ASSERT_EQ(events[0].kind, EventKind::kKeptOtherVersion);
  const std::vector<CopyCall> calls = callsOfTheCopy(counter);
  ASSERT_EQ(calls.size(), 4U);

  for (const CopyCall& c : calls) {
    for (const int error : {EIO, ENOSPC}) {
      SCOPED_TRACE(testing::Message() << callName(c.call) << " #" << c.k << " fails with " << error);
      for (const std::string& name : directoryEntries()) {
        if (name != kDataFileName) files.remove(name);
      }
      prepare();
      FaultyDisk disk(files, {{c.call, c.k, error}});
      EXPECT_EQ(save(disk), 0);
      EXPECT_TRUE(disk.fired());
      EXPECT_EQ(
          events.events(),
          (std::vector<RecordEvent>{{.kind = EventKind::kKeepOtherFailed, .step = c.step, .error = error}}));
      EXPECT_EQ(directoryEntries(), kJustTheFile);
      EXPECT_EQ(fileBytes(kDataFileName), other);
      EXPECT_EQ(recordLines(head).size(), 2U);
    }
  }
}

// The same for the copy that keeps an earlier backup: the new backup is
// not made either, every save is refused, and both files are as they were.
TEST_F(DataFileTest, AnEarlierBackupThatCannotBeKeptWholeLeavesBothFilesAndSavesNothing) {
  const std::string damaged = ann + "\n2 Bob M x 2 3 6\n";
  const std::string earlier = "the earlier backup\n";
  const auto prepare = [&] {
    freeRecords(head);
    state = RecordState{.events = events.sink()};
    for (const std::string& name : directoryEntries()) files.remove(name);
    writeWholeFile(kDataFileName, damaged);
    writeWholeFile(kBackupFileName, earlier);
    events.clear();
  };
  prepare();
  FaultyDisk counter(files);
  ASSERT_EQ(load(counter), 1);
  ASSERT_EQ(events.size(), 3U);
  const std::vector<CopyCall> calls = callsOfTheCopy(counter);
  ASSERT_EQ(calls.size(), 4U);

  for (const CopyCall& c : calls) {
    SCOPED_TRACE(testing::Message() << callName(c.call) << " #" << c.k << " fails");
    prepare();
    FaultyDisk disk(files, {{c.call, c.k, EIO}});
    EXPECT_EQ(load(disk), 1);
    EXPECT_TRUE(disk.fired());
    EXPECT_EQ(events.events(),
              (std::vector<RecordEvent>{
                  skipped(2), {.kind = EventKind::kKeepBackupFailed, .step = c.step, .error = EIO}}));
    EXPECT_TRUE(state.target.keepFile);
    EXPECT_EQ(directoryEntries(), (std::vector<std::string>{kDataFileName, kBackupFileName}));
    EXPECT_EQ(fileBytes(kBackupFileName), earlier);
    EXPECT_EQ(fileBytes(kDataFileName), damaged);
  }
}

// An edit of the same size that leaves the file's facts as they were, time
// included: caught where the time cannot show it (times of whole seconds,
// or an edit within a tick of the save), by reading the file again; a file
// whose time is well past its last change is not read again, unless its
// time has moved since: a same-size edit a minute after the last look is
// caught by its content.
TEST_F(DataFileTest, ASameSizeEditUnderTheSameTimeIsCaughtWhereTheTimeCannotShowIt) {
  constexpr std::int64_t kSecond = 1000000000;
  const auto clockNow = [] {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    return now % kSecond == 0 ? now + 1 : now;
  };
  const struct {
    const char* name;
    std::function<std::int64_t()> time;  // the file's modification time, as the save sees it
    bool newTime;                        // the edit gives the file a time a minute after the save saw it
    bool caught;
  } cases[] = {
      {"whole seconds", [] { return std::int64_t{1700000000} * kSecond; }, false, true},
      {"within a tick of the save", clockNow, false, true},
      {"long after its last change", [&] { return clockNow() - 60 * kSecond; }, false, false},
      // Seen long after its last change, so that the time alone can show
      // the edit: a check that ignores the time misses it.
      {"long after, edited with a time a minute after the last look",
       [&] { return clockNow() - 60 * kSecond; }, true, true},
  };
  const std::string saved = dataFileOf({ann, bob});
  const std::string edited = dataFileOf({ann, "2 Bob M 1 2 3 7"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freeRecords(head);
    for (const std::string& name : directoryEntries()) files.remove(name);
    state = RecordState{.events = events.sink()};
    writeWholeFile(kDataFileName, ann + "\n");
    FaultyDisk disk(files);
    std::int64_t time = 0;
    disk.setFacts(kDataFileName, [&time](FileFacts& facts) { facts.modified = time; });
    ASSERT_EQ(load(disk), 1);
    head.next->next = new Node(nodeOf({2, "Bob", "M", 1, 2, 3, 6}));
    time = c.time();
    ASSERT_EQ(save(disk), 1);
    events.clear();

    writeWholeFile(kDataFileName, edited);  // the same file, the same size, the same time unless told
    if (c.newTime) time = state.seen->at + 60 * kSecond;
    const int opened = disk.calls(DiskCall::kOpenForRead);
    EXPECT_EQ(save(disk), 1);
    EXPECT_EQ(fileBytes(kDataFileName), saved);
    if (c.caught) {
      ASSERT_EQ(events.size(), 1U);
      EXPECT_EQ(events[0].kind, EventKind::kKeptOtherVersion);
      EXPECT_EQ(fileBytes(std::string(events[0].stored).c_str()), edited);
    } else {
      EXPECT_TRUE(events.empty()) << events[0];
      EXPECT_EQ(disk.calls(DiskCall::kOpenForRead), opened);
    }
  }
}

}  // namespace
