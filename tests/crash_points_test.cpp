// Crash consistency, one disk call at a time: a child process loads a data
// file, adds a record and saves, through a disk that ends it with `_exit`
// at the k-th call of one kind, just before the call or just after it, for
// every call that such a run makes. After each, the data file is exactly the
// list before the change, or, once the rename has been made, the list after
// it; what else is left is a backup of the file as it
// was or a temporary file of the save, and the next load reads neither.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/data_file.h"
#include "toolkit.h"

namespace {

// Records the paths the loader opens.
class OpenRecorder final : public ForwardingDisk {
 public:
  int openForRead(const std::string& path, FileHandle& handle) override {
    opened.push_back(path);
    return ForwardingDisk::openForRead(path, handle);
  }
  std::vector<std::string> opened;
};

// Loads the data file, puts `added` first and saves, all through `disk`.
// Returns the list saved, as data-file lines.
std::vector<std::string> loadAddSave(Disk& disk, const Fields& added) {
  EventLog log;
  RecordState state{.events = log.sink()};
  Node head{};
  readFile(&head, disk, state);
  Node* node = new Node(nodeOf(added));
  node->next = head.next;
  head.next = node;
  saveFile(&head, disk, state);
  std::vector<std::string> lines = recordLines(head);
  freeRecords(head);
  return lines;
}

TEST(CrashPoints, EndingAtAnyDiskCallLeavesTheListBeforeOrAfterTheChange) {
  const ScratchDirectory scratch({.captureEvents = false});
  ASSERT_FALSE(scratch.path().empty());
  // 700 records with names at full length: the load takes two reads and the
  // save two writes.
  std::vector<std::string> records;
  for (int i = 0; i < 700; ++i) {
    const std::string name = std::to_string(i) + std::string(99 - std::to_string(i).size(), 'n');
    records.push_back(dataLine({i, name, i % 2 == 0 ? "男" : "F", i % 101, 60, -i, i}));
  }
  const Fields added{9999, "新生", "女", 1, 2, 3, 6};
  const struct {
    const char* name;
    std::string file;
  } files[] = {
      {"a whole file", dataFileOf(records)},
      {"a damaged file, which is backed up first", "1 Ann F x 1 1 3\n" + dataFileOf(records)},
  };

  int runs = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(writeWholeFile(kDataFileName, f.file));
    FaultyDisk counter;
    const std::string after = dataFileOf(loadAddSave(counter, added));
    ASSERT_NE(after, f.file);

    // The last rename is the data file's: from then on the file is the new list.
    const std::vector<DiskCall>& history = counter.history();
    const auto lastRename = static_cast<std::size_t>(
        std::find(history.rbegin(), history.rend(), DiskCall::kReplace).base() - history.begin() - 1);
    for (std::size_t at = 0; at < history.size(); ++at) {
      const DiskCall call = history[at];
      const int k =
          static_cast<int>(std::count(history.begin(), history.begin() + static_cast<long>(at) + 1, call));
      {
        for (const auto action : {FaultyDisk::Action::kExitBefore, FaultyDisk::Action::kExitAfter}) {
          const bool renamed =
              at > lastRename || (at == lastRename && action == FaultyDisk::Action::kExitAfter);
          SCOPED_TRACE(testing::Message()
                       << "ended " << (action == FaultyDisk::Action::kExitBefore ? "before" : "after") << " "
                       << callName(call) << " #" << k);
          ++runs;
          for (const std::string& name : directoryEntries()) std::filesystem::remove(name);
          ASSERT_TRUE(writeWholeFile(kDataFileName, f.file));

          const pid_t child = ::fork();
          if (child == 0) {
            FaultyDisk disk({{call, k, 0, action}});
            loadAddSave(disk, added);
            ::_exit(0);
          }
          int status = 0;
          ASSERT_EQ(::waitpid(child, &status, 0), child);
          ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kFaultExitStatus) << status;

          EXPECT_EQ(readWholeFile(kDataFileName), renamed ? after : f.file);
          for (const std::string& name : directoryEntries()) {
            if (name == kDataFileName) continue;
            if (name == kBackupFileName) {
              EXPECT_EQ(readWholeFile(name), f.file) << "a backup that is not the file as it was";
            } else {
              // The save's new file, or the backup's.
              EXPECT_TRUE(name.starts_with(std::string(kDataFileName) + ".tmp-") ||
                          name.starts_with(std::string(kBackupFileName) + ".tmp-"))
                  << name;
            }
          }
          // The next load opens the data file alone (twice for a damaged one,
          // whose backup it makes, after keeping a backup already there), and
          // finds the list whole.
          OpenRecorder recorder;
          EventLog log;
          RecordState state{.events = log.sink()};
          Node head{};
          EXPECT_EQ(readFile(&head, recorder, state), 1);
          freeRecords(head);
          ASSERT_FALSE(recorder.opened.empty());
          for (const std::string& path : recorder.opened) {
            EXPECT_TRUE(path == kDataFileName || path == kBackupFileName) << path;
          }
          if (renamed) {
            EXPECT_TRUE(log.empty()) << log[0];
          }
        }
      }
    }
  }
  RecordProperty("runs", runs);
}

}  // namespace
