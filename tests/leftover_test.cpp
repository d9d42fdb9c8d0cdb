// The new file of a save when the data file is gone: a replacement that the
// system half-did (Windows takes the old file away, then cannot rename the
// new one in) keeps the new file, and the next start keeps every such
// leftover under a name of its own and says so, instead of starting empty
// in silence.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "records/data_file.h"
#include "records/data_file_lock.h"
#include "records/disk.h"
#include "records/node.h"
#include "records/record_event.h"
#include "records/record_state.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;

const std::string kTemp = std::string(kDataFileName) + ".tmp-AbC123";
const std::string kBackupTemp = std::string(kBackupFileName) + ".tmp-x9y8z7";
const std::string kKept = std::string(kDataFileName) + ".kept-AbC123";
const std::string kBackupKept = std::string(kBackupFileName) + ".kept-x9y8z7";

// A disk whose replacement of an existing file removes that file and then
// fails, leaving the new one under its own name: ReplaceFileW's
// ERROR_UNABLE_TO_MOVE_REPLACEMENT, with the rename after it failing too.
class HalfReplacingDisk final : public ForwardingDisk {
 public:
  int replace(const std::string& from, const std::string& to) override {
    if (!fs::exists(to)) return next_.replace(from, to);
    fs::remove(to);
    return EIO;
  }
};

class LeftoverTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }
  void TearDown() override { freeRecords(head_); }

  DataFileLock lock() { return lockDataFile(systemDisk(), systemProcess(), state_); }

  ScratchDirectory scratch_;
  EventLog events_;
  RecordState state_{.events = events_.sink()};
  Node head_{};
};

RecordEvent kept(const std::string& name) { return {.kind = EventKind::kKeptLeftover, .stored = name}; }

TEST_F(LeftoverTest, ASaveWhoseReplacementTookTheOldFileAwayKeepsItsNewFileForTheNextStart) {
  ASSERT_TRUE(writeWholeFile(kDataFileName, "1 Ann F 90 85 77 252\n"));
  ASSERT_EQ(readFile(&head_, systemDisk(), state_), 1);
  head_.next->next = new Node(nodeOf({2, "Bob", "M", 1, 2, 3, 6}));
  const std::string saved = "1 Ann F 90 85 77 252\n2 Bob M 1 2 3 6\n";

  HalfReplacingDisk disk;
  EXPECT_EQ(saveFile(&head_, disk, state_), 0);
  EXPECT_EQ(
      events_.events(),
      (std::vector<RecordEvent>{{.kind = EventKind::kSaveFailed, .step = FileStep::kReplace, .error = EIO}}));
  // No data file; the new one, whole, under its temporary name.
  const std::vector<std::string> left = directoryEntries();
  ASSERT_EQ(left.size(), 1U);
  ASSERT_TRUE(left[0].starts_with(std::string(kDataFileName) + ".tmp-")) << left[0];
  EXPECT_EQ(readWholeFile(left[0]), saved);

  // The next start keeps it under a name no start removes, and names it.
  events_.clear();
  EXPECT_EQ(lock(), DataFileLock::kHeld);
  const std::string keptName = std::string(kDataFileName) + ".kept-" + left[0].substr(left[0].size() - 6);
  EXPECT_EQ(events_.events(), std::vector<RecordEvent>{kept(keptName)});
  EXPECT_EQ(readWholeFile(keptName), saved);
  EXPECT_EQ(directoryEntries(), (std::vector<std::string>{keptName, std::string(kDataFileName) + ".lock"}));
}

// The start's sweep, by what is in the folder.
TEST_F(LeftoverTest, TheStartRemovesLeftoversOnlyBesideADataFile) {
  struct Case {
    const char* name;
    bool dataFile;
    bool keptTaken;  // a kept file of the leftover's name is there already
    std::vector<std::string> after;
    std::vector<RecordEvent> said;
  };
  const std::string lockName = std::string(kDataFileName) + ".lock";
  const Case cases[] = {
      {"beside the data file: removed", true, false, {kDataFileName, lockName}, {}},
      {"without it: kept and named",
       false,
       false,
       {kBackupKept, kKept, lockName},
       {kept(kBackupKept), kept(kKept)}},
      {"without it, the kept name taken: left as it is and named",
       false,
       true,
       {kBackupKept, kKept, lockName, kTemp},
       {kept(kBackupKept), kept(kTemp)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    events_.clear();
    if (c.dataFile) {
      ASSERT_TRUE(writeWholeFile(kDataFileName, "1 Ann F 90 85 77 252\n"));
    }
    if (c.keptTaken) {
      ASSERT_TRUE(writeWholeFile(kKept, "an earlier one"));
    }
    ASSERT_TRUE(writeWholeFile(kTemp, "a save's"));
    ASSERT_TRUE(writeWholeFile(kBackupTemp, "a backup's"));

    EXPECT_EQ(lock(), DataFileLock::kHeld);
    std::vector<std::string> after = c.after;
    std::sort(after.begin(), after.end());
    EXPECT_EQ(directoryEntries(), after);
    // The events come in the folder's order: compare them as a set.
    std::vector<std::string> said;
    for (const RecordEvent& event : events_.events()) {
      EXPECT_EQ(event.kind, EventKind::kKeptLeftover);
      said.emplace_back(event.stored);
    }
    std::vector<std::string> expected;
    for (const RecordEvent& event : c.said) expected.emplace_back(event.stored);
    std::sort(said.begin(), said.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(said, expected);
    if (c.keptTaken) {
      EXPECT_EQ(readWholeFile(kKept), "an earlier one");
      EXPECT_EQ(readWholeFile(kTemp), "a save's");
    } else if (!c.dataFile) {
      EXPECT_EQ(readWholeFile(kKept), "a save's");
    }
  }
}

}  // namespace
