// Crash consistency, one disk call at a time: a child process loads a data
// file, adds a record and saves, through a disk that ends it with `_exit`
// at the k-th call of one kind, just before the call or just after it, for
// every call that such a run makes. After each, the data file is exactly the
// list before the change, or, once the rename has been made, the list after
// it; what else is left is a backup of the file as it
// was or a temporary file of the save, and the next load reads neither.
// A save in place is ended the same way, and also cut off as a power cut
// would, losing any of the writes not yet flushed; after each, the next load
// gives the old list, the new one, or says the file may be mixed and backs it
// up, and never loads a list nobody saved in silence.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system.h"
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

// Makes `bytes` the data file, last changed at a whole second long past.
// A save reads the data file again, to see whether another program changed
// it, when its time cannot show a change: a time of whole seconds, or one
// within a tick of when the run last saw the file. The second would make the
// calls of a run hang on how long it took from writing the file to loading
// it: a run slowed by a busy machine would not read it again and make fewer
// calls than the run counted. A whole second makes every run read it again.
bool writeDataFile(const std::string& bytes) {
  if (!writeWholeFile(kDataFileName, bytes)) return false;
  constexpr std::time_t kLongPast = 1767225600;  // 2026-01-01 00:00:00 UTC
  const timespec times[2] = {{.tv_sec = kLongPast, .tv_nsec = 0}, {.tv_sec = kLongPast, .tv_nsec = 0}};
  return ::utimensat(AT_FDCWD, kDataFileName, times, 0) == 0;
}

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
  const ScratchDirectory scratch;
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
    ASSERT_TRUE(writeDataFile(f.file));
    FaultyDisk counter(systemDisk());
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
          ASSERT_TRUE(writeDataFile(f.file));

          const pid_t child = ::fork();
          if (child == 0) {
            FaultyDisk disk(systemDisk(), {{call, k, 0, action}});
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

// ---- Saves in place: the file itself is written, so a cut-off save leaves
// it marked by a NUL at its end, which the next load reports. ----

// Makes `disk` take the data file for one with a second name, so that its
// saves write the file in place.
void linkDataFile(FaultyDisk& disk) {
  disk.setFacts(kDataFileName, [](FileFacts& facts) { facts.links = 2; });
}

// What the next start makes of the data file `file`, now on disk: the old or
// the new list with nothing said, or a report of NUL bytes at the end and a
// backup of the file; `file` being the old one, the report its load always
// gives. Removes the backup it makes.
void expectNextLoadOldNewOrReported(const std::string& file, const std::string& old, const std::string& now,
                                    const std::vector<std::string>& oldList,
                                    const std::vector<std::string>& newList) {
  EventLog log;
  RecordState state{.events = log.sink()};
  Node head{};
  EXPECT_EQ(readFile(&head, systemDisk(), state), 1);
  const std::vector<std::string> list = recordLines(head);
  freeRecords(head);
  if (file == old) {
    EXPECT_EQ(list, oldList);
  } else if (file == now) {
    EXPECT_EQ(list, newList);
    EXPECT_TRUE(log.empty()) << log[0];
  } else {
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.back(), '\0') << "a file that is neither list and has no mark";
    ASSERT_GE(log.size(), 2U) << "a mixed file loaded in silence";
    EXPECT_EQ(log[log.size() - 2].kind, EventKind::kNulBytesAtEnd) << log[log.size() - 2];
    EXPECT_EQ(log[log.size() - 1].kind, EventKind::kBackedUp) << log[log.size() - 1];
    EXPECT_EQ(readWholeFile(kBackupFileName), file);
  }
  std::filesystem::remove(kBackupFileName);
}

// Loads the data file, makes the list `records` and saves it, all through
// `disk`.
void loadReplaceSave(Disk& disk, const std::vector<Fields>& records) {
  EventLog log;
  RecordState state{.events = log.sink()};
  Node head{};
  readFile(&head, disk, state);
  freeRecords(head);
  Node* tail = &head;
  for (const Fields& record : records) {
    tail->next = new Node(nodeOf(record));
    tail = tail->next;
  }
  saveFile(&head, disk, state);
  freeRecords(head);
}

std::vector<std::string> linesOf(const std::vector<Fields>& records) {
  std::vector<std::string> lines;
  for (const Fields& record : records) lines.push_back(dataLine(record));
  return lines;
}

// A new list, and old ones that a save in place writes it over: shorter;
// longer, with a first part exactly as long (so that the new text over it,
// not cut, would leave whole records after it); and as long.
struct InPlaceCase {
  const char* name;
  std::vector<Fields> old;
};
const std::vector<Fields>& newRecords() {
  static const std::vector<Fields> records = [] {
    std::vector<Fields> made;
    for (int i = 0; i < 40; ++i) made.push_back({1000 + i, "学生" + std::to_string(i), "女", i, 2, 3, i + 5});
    return made;
  }();
  return records;
}
std::vector<InPlaceCase> inPlaceCases() {
  std::vector<Fields> shorter(newRecords().begin() + 1, newRecords().end());
  std::vector<Fields> asLong = newRecords();
  asLong[0].id += 1;  // a different list of the same length
  std::vector<Fields> longer = asLong;
  longer.push_back({7, "Zed", "M", 1, 1, 1, 3});
  return {{"a shorter old text", shorter}, {"a longer old text", longer}, {"an old text as long", asLong}};
}

TEST(CrashPoints, EndingASaveInPlaceAtAnyDiskCallLeavesTheOldListTheNewOrAReport) {
  const ScratchDirectory scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string now = dataFileOf(linesOf(newRecords()));
  int runs = 0;
  for (const InPlaceCase& c : inPlaceCases()) {
    SCOPED_TRACE(c.name);
    const std::string old = dataFileOf(linesOf(c.old));
    ASSERT_TRUE(writeDataFile(old));
    FaultyDisk counter(systemDisk());
    linkDataFile(counter);
    loadReplaceSave(counter, newRecords());
    ASSERT_EQ(readWholeFile(kDataFileName), now);
    ASSERT_GT(counter.calls(DiskCall::kOpenForUpdate), 0) << "not saved in place";

    const std::vector<DiskCall>& history = counter.history();
    for (std::size_t at = 0; at < history.size(); ++at) {
      const DiskCall call = history[at];
      const int k =
          static_cast<int>(std::count(history.begin(), history.begin() + static_cast<long>(at) + 1, call));
      for (const auto action : {FaultyDisk::Action::kExitBefore, FaultyDisk::Action::kExitAfter}) {
        SCOPED_TRACE(testing::Message()
                     << "ended " << (action == FaultyDisk::Action::kExitBefore ? "before" : "after") << " "
                     << callName(call) << " #" << k);
        ++runs;
        for (const std::string& name : directoryEntries()) std::filesystem::remove(name);
        ASSERT_TRUE(writeDataFile(old));
        const pid_t child = ::fork();
        if (child == 0) {
          FaultyDisk disk(systemDisk(), {{call, k, 0, action}});
          linkDataFile(disk);
          loadReplaceSave(disk, newRecords());
          ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kFaultExitStatus) << status;
        EXPECT_EQ(directoryEntries(), std::vector<std::string>{kDataFileName});
        const std::optional<std::string> file = readWholeFile(kDataFileName);
        ASSERT_TRUE(file.has_value());
        expectNextLoadOldNewOrReported(*file, old, now, linesOf(c.old), linesOf(newRecords()));
      }
    }
  }
  RecordProperty("runs", runs);
}

// ---- Power cuts: what was not flushed may be lost, in any part. ----

// Passes every call on, and logs the changes made to the file opened for
// update, a write in `pieces` parts that a power cut may keep or lose each.
class ChangeLog final : public ForwardingDisk {
 public:
  enum class Kind { kResize, kWrite, kSync };
  struct Change {
    Kind kind;
    std::uint64_t at = 0;  // the new length, or where the bytes go
    std::string bytes = {};
  };

  ChangeLog(Disk& next, std::size_t pieces) : ForwardingDisk(next), pieces_(pieces) {}

  int openForUpdate(const std::string& path, FileHandle& handle) override {
    const int result = next_.openForUpdate(path, handle);
    if (result == 0) {
      updating_ = handle;
      position_ = 0;
    }
    return result;
  }
  int resize(FileHandle handle, std::uint64_t size) override {
    const int result = next_.resize(handle, size);
    if (result == 0 && handle == updating_) changes.push_back({Kind::kResize, size});
    return result;
  }
  int write(FileHandle handle, const char* data, std::size_t size) override {
    const int result = next_.write(handle, data, size);
    if (result == 0 && handle == updating_) {
      const std::size_t piece = (size + pieces_ - 1) / pieces_;
      for (std::size_t from = 0; from < size; from += piece) {
        changes.push_back(
            {Kind::kWrite, position_ + from, std::string(data + from, std::min(piece, size - from))});
      }
      position_ += size;
    }
    return result;
  }
  int sync(FileHandle handle) override {
    const int result = next_.sync(handle);
    if (result == 0 && handle == updating_) changes.push_back({Kind::kSync});
    return result;
  }

  std::vector<Change> changes;

 private:
  std::size_t pieces_;
  FileHandle updating_ = -1;
  std::uint64_t position_ = 0;
};

void applyChange(std::string& file, const ChangeLog::Change& change) {
  switch (change.kind) {
    case ChangeLog::Kind::kResize:
      file.resize(change.at, '\0');
      break;
    case ChangeLog::Kind::kWrite:
      if (file.size() < change.at + change.bytes.size()) file.resize(change.at + change.bytes.size(), '\0');
      file.replace(change.at, change.bytes.size(), change.bytes);
      break;
    case ChangeLog::Kind::kSync:
      break;
  }
}

// A power cut after the first `cut` changes of a save in place keeps what
// was flushed before it and any of the changes made since: for each such
// file, the next load gives the old list, the new one, or the report and
// the backup.
TEST(PowerCuts, ASaveInPlaceCutOffLosingAnyUnflushedWritesIsNeverLoadedInSilence) {
  const ScratchDirectory scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string now = dataFileOf(linesOf(newRecords()));
  int states = 0;
  for (const InPlaceCase& c : inPlaceCases()) {
    SCOPED_TRACE(c.name);
    const std::string old = dataFileOf(linesOf(c.old));
    ASSERT_TRUE(writeDataFile(old));
    FaultyDisk linked(systemDisk());
    linkDataFile(linked);
    ChangeLog log(linked, 6);
    loadReplaceSave(log, newRecords());
    ASSERT_EQ(readWholeFile(kDataFileName), now);
    ASSERT_FALSE(log.changes.empty()) << "not saved in place";

    for (std::size_t cut = 0; cut <= log.changes.size(); ++cut) {
      // What the last flush before the cut made sure of, and what came after it.
      std::string flushed = old;
      std::size_t since = 0;
      for (std::size_t i = 0; i < cut; ++i) {
        if (log.changes[i].kind != ChangeLog::Kind::kSync) continue;
        for (; since < i; ++since) applyChange(flushed, log.changes[since]);
        since = i + 1;
      }
      const std::size_t pending = cut - since;
      ASSERT_LT(pending, 16U);
      for (std::uint32_t kept = 0; kept < (1U << pending); ++kept) {
        SCOPED_TRACE(testing::Message() << "cut after change " << cut << ", kept " << kept);
        std::string file = flushed;
        for (std::size_t i = 0; i < pending; ++i) {
          if ((kept >> i & 1U) != 0) applyChange(file, log.changes[since + i]);
        }
        ++states;
        ASSERT_TRUE(writeWholeFile(kDataFileName, file));
        expectNextLoadOldNewOrReported(file, old, now, linesOf(c.old), linesOf(newRecords()));
      }
    }
  }
  RecordProperty("states", states);
}

}  // namespace
