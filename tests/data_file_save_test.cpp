// Unit tests of the data file's save, on a disk in memory: the format and
// line ends it writes, every way a save can fail, whole or in place, the
// one retry at the end of a run, and UTF-16 files saved as they were.

#include <algorithm>
#include <cerrno>
#include <cstddef>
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

TEST_F(DataFileTest, LoadThenSaveReproducesTheFile) {
  Node scratch{};
  const std::string text = "-5 张三 男 -1 0 2147483647 -2147483648\n" + appendRecords(scratch, 5000);
  freeRecords(scratch);
  writeWholeFile(kDataFileName, text);

  ASSERT_EQ(load(), 1);
  EXPECT_EQ(recordLines(head).size(), 5001U);
  EXPECT_EQ(save(), 1);
  EXPECT_EQ(fileBytes(kDataFileName), text);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(directoryEntries(), kJustTheFile);
}

TEST_F(DataFileTest, SaveWritesOneCanonicalLinePerRecord) {
  writeWholeFile(kDataFileName, "1\r\nAnn F\t90 85 77 252\r\n\r\n2 Bob M 1 2 3 6");
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(save(), 1);
  EXPECT_EQ(fileBytes(kDataFileName), ann + "\n" + bob + "\n");

  freeRecords(head);
  EXPECT_EQ(save(), 1);
  EXPECT_EQ(fileBytes(kDataFileName), "");
  EXPECT_TRUE(events.empty());
}

TEST_F(DataFileTest, SavesWithTheSystemsLineEndAndLoadsItBack) {
  const std::string lines = appendRecords(head, 5000);  // several blocks of writes
  FaultyDisk crLfDisk(files);
  crLfDisk.setLineEnd("\r\n");
  ASSERT_EQ(save(crLfDisk), 1);
  std::string crLf;
  for (const char c : lines) crLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(fileBytes(kDataFileName), crLf);

  const std::vector<std::string> before = recordLines(head);
  freeRecords(head);
  ASSERT_EQ(load(crLfDisk), 1);
  EXPECT_EQ(recordLines(head), before);
  EXPECT_TRUE(events.empty());
}

// The step that a save names when the call of kind `call` fails.
FileStep stepOf(DiskCall call) {
  switch (call) {
    case DiskCall::kCreateTemp:
      return FileStep::kCreateTemp;
    case DiskCall::kSync:
      return FileStep::kSync;
    case DiskCall::kClose:
      return FileStep::kCloseTemp;
    case DiskCall::kReplace:
      return FileStep::kReplace;
    default:
      return FileStep::kWrite;
  }
}

TEST_F(DataFileTest, EveryFailingStepOfASaveLeavesTheOldFileWhole) {
  const std::string text = appendRecords(head, 6000);  // several blocks of writes
  FaultyDisk counter(files);
  ASSERT_EQ(save(counter), 1);
  ASSERT_EQ(fileBytes(kDataFileName), text);
  ASSERT_GE(counter.calls(DiskCall::kWrite), 2);

  const std::string old = ann + "\n" + bob + "\n";
  int cases = 0;
  for (const bool oldExists : {true, false}) {
    for (const DiskCall call :
         {DiskCall::kCreateTemp, DiskCall::kWrite, DiskCall::kSync, DiskCall::kClose, DiskCall::kReplace}) {
      for (int k = 1; k <= counter.calls(call); ++k) {
        for (const int error : {ENOSPC, EIO, EACCES}) {
          SCOPED_TRACE(testing::Message() << callName(call) << " #" << k << " fails with " << error
                                          << (oldExists ? "" : ", no old file"));
          ++cases;
          if (oldExists) {
            writeWholeFile(kDataFileName, old);
          } else {
            files.remove(kDataFileName);
          }
          events.clear();
          state.seen.reset();  // the file is the test's own, not another program's

          FaultyDisk disk(files, {{call, k, error}});
          EXPECT_EQ(save(disk), 0);
          EXPECT_TRUE(disk.fired());
          const RecordEvent failed{.kind = EventKind::kSaveFailed, .step = stepOf(call), .error = error};
          EXPECT_EQ(events.events(), std::vector<RecordEvent>{failed});
          if (oldExists) {
            EXPECT_EQ(fileBytes(kDataFileName), old);
            EXPECT_EQ(directoryEntries(), kJustTheFile);
          } else {
            EXPECT_TRUE(directoryEntries().empty());
          }
          EXPECT_EQ(recordLines(head).size(), 6000U);
        }
      }
    }
  }

  events.clear();
  EXPECT_EQ(save(), 1);
  EXPECT_EQ(fileBytes(kDataFileName), text);
  EXPECT_EQ(directoryEntries(), kJustTheFile);
  EXPECT_TRUE(events.empty());
  RecordProperty("cases", cases);
}

// A replacement that fails at any of its steps leaves the old file as it
// was, and what the run last saw of it stays: another program's edit made
// after the failure is kept as a ".changed-..." copy by the next save, and
// said.
TEST_F(DataFileTest, AnEditAfterAFailedReplacementIsKeptByTheNextSave) {
  const std::string other = "7 Zed M 1 1 1 3 and more, so that its size differs\n";
  for (const DiskCall call : {DiskCall::kCreateTemp, DiskCall::kWrite, DiskCall::kSync, DiskCall::kReplace}) {
    SCOPED_TRACE(callName(call));
    freeRecords(head);
    for (const std::string& name : directoryEntries()) files.remove(name);
    state = RecordState{.events = events.sink()};
    writeWholeFile(kDataFileName, ann + "\n");
    ASSERT_EQ(load(), 1);
    appendRecords(head, 1);
    FaultyDisk failing(files, {{call, 1, EIO}});
    EXPECT_EQ(save(failing), 0);
    EXPECT_TRUE(failing.fired());
    EXPECT_EQ(fileBytes(kDataFileName), ann + "\n");

    writeWholeFile(kDataFileName, other);
    events.clear();
    EXPECT_EQ(save(), 1);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].kind, EventKind::kKeptOtherVersion);
    EXPECT_EQ(fileBytes(events[0].stored), other);
    EXPECT_EQ(fileBytes(kDataFileName), dataFileOf(recordLines(head)));
  }
}

// A save whose new file cannot be written, and which then cannot remove it
// either, leaves that file behind: "studentInfo.txt.tmp-XXXXXX", holding
// part of the new list. The data file is as it was, the one event names the
// write that failed, and the next load and save neither read nor touch it.
TEST_F(DataFileTest, ASaveWhoseCleanUpAlsoFailsLeavesOnlyItsTemporaryFile) {
  const std::string old = ann + "\n" + bob + "\n";
  writeWholeFile(kDataFileName, old);
  const std::string text = appendRecords(head, 3000);
  FaultyDisk disk(files, {{DiskCall::kWrite, 1, ENOSPC}, {DiskCall::kRemove, 1, EIO}});

  EXPECT_EQ(save(disk), 0);
  EXPECT_EQ(disk.calls(DiskCall::kRemove), 1);
  const RecordEvent failed{.kind = EventKind::kSaveFailed, .step = FileStep::kWrite, .error = ENOSPC};
  EXPECT_EQ(events.events(), std::vector<RecordEvent>{failed});
  EXPECT_EQ(fileBytes(kDataFileName), old);
  const std::vector<std::string> left = directoryEntries();
  ASSERT_EQ(left.size(), 2U);
  const std::string& temporary = left[1];
  EXPECT_TRUE(temporary.starts_with(std::string(kDataFileName) + ".tmp-")) << temporary;
  const std::string partial = fileBytes(temporary.c_str());
  EXPECT_FALSE(partial.empty());
  EXPECT_TRUE(text.starts_with(partial)) << "the start of the new list, nothing else";

  events.clear();
  Node loaded{};
  EXPECT_EQ(readFile(&loaded, files, state), 1);
  EXPECT_EQ(recordLines(loaded), (std::vector<std::string>{ann, bob}));
  freeRecords(loaded);
  EXPECT_EQ(save(), 1);
  EXPECT_EQ(fileBytes(kDataFileName), text);
  EXPECT_EQ(fileBytes(temporary.c_str()), partial);
  EXPECT_TRUE(events.empty());
}

// A save killed before its rename leaves its new file behind. The loader
// never reads it, and the next save neither trips over it nor touches it.
TEST_F(DataFileTest, ATemporaryFileLeftByAKilledSaveIsIgnored) {
  const std::string old = ann + "\n" + bob + "\n";
  const std::string leftOver = std::string(kDataFileName) + ".tmp-AbC123";
  writeWholeFile(kDataFileName, old);
  writeWholeFile(leftOver, cy + "\n3 Cy");  // cut off mid-record, as a kill leaves it

  ASSERT_EQ(load(), 1);
  EXPECT_EQ(recordLines(head), (std::vector<std::string>{ann, bob}));
  appendRecords(head, 1);
  const std::string saved = ann + "\n" + bob + "\n" + recordLines(head).back() + "\n";
  EXPECT_EQ(save(), 1);
  EXPECT_EQ(fileBytes(kDataFileName), saved);
  EXPECT_EQ(fileBytes(leftOver.c_str()), cy + "\n3 Cy");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(directoryEntries(), (std::vector<std::string>{kDataFileName, leftOver}));
}

// A save that failed is tried once more (at the end of a run): a success
// says nothing more, the same failure is not said again, another is.
TEST_F(DataFileTest, AFailedSaveIsTriedOnceMoreAndTheSameFailureNotSaidTwice) {
  const RecordEvent full{.kind = EventKind::kSaveFailed, .step = FileStep::kWrite, .error = ENOSPC};
  const struct {
    const char* name;
    std::vector<FaultyDisk::Fault> retryFaults;
    std::vector<RecordEvent> retryEvents;
    int saved;
  } cases[] = {
      {"the retry succeeds", {}, {}, 1},
      {"the same failure again", {{DiskCall::kWrite, 1, ENOSPC}}, {}, 0},
      {"another failure",
       {{DiskCall::kSync, 1, EIO}},
       {{.kind = EventKind::kSaveFailed, .step = FileStep::kSync, .error = EIO}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeWholeFile(kDataFileName, ann + "\n");
    events.clear();
    state = RecordState{.events = events.sink()};
    ASSERT_EQ(load(), 1);
    appendRecords(head, 1);
    const std::string text = dataFileOf(recordLines(head));

    FaultyDisk failing(files, {{DiskCall::kWrite, 1, ENOSPC}});
    EXPECT_EQ(save(failing), 0);
    EXPECT_EQ(events.events(), std::vector<RecordEvent>{full});
    events.clear();

    FaultyDisk retry(files, c.retryFaults);
    EXPECT_EQ(retryFailedSave(&head, retry, state), c.saved);
    EXPECT_EQ(events.events(), c.retryEvents);
    EXPECT_EQ(state.ledger.unsavedChanges, c.saved == 1 ? 0 : 1);
    EXPECT_EQ(fileBytes(kDataFileName), c.saved == 1 ? text : ann + "\n");
    EXPECT_EQ(directoryEntries(), kJustTheFile);
    // Once tried, or once saved, there is nothing left to try.
    if (c.saved == 1) {
      FaultyDisk untouched(files);
      EXPECT_EQ(retryFailedSave(&head, untouched, state), 0);
      EXPECT_TRUE(untouched.history().empty());
    }
    freeRecords(head);
  }
}

// A refused save is not tried again, nor is anything when no save failed.
TEST_F(DataFileTest, ARefusedSaveOrNoFailureIsNotTriedAgain) {
  const std::string old = ann + "\n";
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "saved");
    writeWholeFile(kDataFileName, old);
    events.clear();
    state = RecordState{.events = events.sink()};
    ASSERT_EQ(load(), 1);
    appendRecords(head, 1);
    state.target.keepFile = refused;
    EXPECT_EQ(save(), refused ? 0 : 1);
    events.clear();

    FaultyDisk disk(files);
    EXPECT_EQ(retryFailedSave(&head, disk, state), 0);
    EXPECT_TRUE(disk.history().empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(state.ledger.unsavedChanges, refused ? 1 : 0);
    EXPECT_EQ(fileBytes(kDataFileName), refused ? old : dataFileOf(recordLines(head)));
    freeRecords(head);
  }
}

// ---- Saving in place: a file that a new one renamed over it would change. ----

// A disk on which the data file has a second name, so that saves write it in
// place, and whose calls fail as `faults` say; its files are those of
// `next`.
FaultyDisk linkedDisk(Disk& next, std::vector<FaultyDisk::Fault> faults = {}) {
  FaultyDisk disk(next, std::move(faults));
  disk.setFacts(kDataFileName, [](FileFacts& facts) { facts.links = 2; });
  return disk;
}

// What the next start makes of the data file on `files`: the list `old` or `now` with
// nothing said, or a report of NUL bytes at its end and a backup of it.
void expectOldNewOrReported(MemoryDisk& files, const std::string& old, const std::string& now) {
  const std::string file = files.file(kDataFileName).value_or("<missing>");
  EventLog log;
  RecordState next{.events = log.sink()};
  Node loaded{};
  EXPECT_EQ(readFile(&loaded, files, next), 1);
  const std::string list = dataFileOf(recordLines(loaded));
  freeRecords(loaded);
  if (log.empty()) {
    EXPECT_TRUE(list == old || list == now) << "a list that was never saved loads in silence";
    return;
  }
  ASSERT_GE(log.size(), 2U);
  EXPECT_EQ(log[log.size() - 2].kind, EventKind::kNulBytesAtEnd) << log[log.size() - 2];
  EXPECT_EQ(log[log.size() - 1], kBackedUp);
  EXPECT_EQ(files.file(kBackupFileName), file);
  files.remove(kBackupFileName);
}

// A file over which the system refuses to rename a new one (a bind-mounted
// file: EBUSY; EXDEV) is written in place instead, said once: the new file
// is removed, and the next save goes to the file at once.
TEST_F(DataFileTest, AFileNoNewFileCanReplaceIsWrittenInPlaceAndSaidOnce) {
  for (const int error : {EBUSY, EXDEV}) {
    SCOPED_TRACE(error);
    MemoryDisk folder;
    folder.setFile(kDataFileName, dataFileOf({ann}));
    FaultyDisk disk(folder, {{DiskCall::kReplace, 1, error}});
    EventLog log;
    RecordState run{.events = log.sink()};
    Node list{};
    ASSERT_EQ(readFile(&list, disk, run), 1);
    for (const Fields& added : {Fields{2, "Bob", "M", 1, 2, 3, 6}, Fields{3, "Cy", "M", 1, 1, 1, 3}}) {
      Node* node = new Node(nodeOf(added));
      node->next = list.next;
      list.next = node;
      EXPECT_EQ(saveFile(&list, disk, run), 1);
    }
    freeRecords(list);
    EXPECT_EQ(folder.file(kDataFileName), dataFileOf({cy, bob, ann}));
    EXPECT_EQ(folder.names(), kJustTheFile);
    EXPECT_EQ(log.events(),
              (std::vector<RecordEvent>{{.kind = EventKind::kNotAtomic, .reason = InPlaceReason::kMounted}}));
    EXPECT_EQ(disk.calls(DiskCall::kCreateTemp), 1) << "the second save did not go to the file at once";
  }
}

// The steps of a save in place, in order: open; make the file one byte
// longer than the longer text, and flush; write, and flush; cut to length,
// and flush; close. Each failing leaves the file old, new, or marked by a
// NUL at its end, and the next start tells which.
TEST_F(DataFileTest, EveryFailingStepOfASaveInPlaceIsReportedAndTheListKept) {
  const RecordEvent told{.kind = EventKind::kNotAtomic, .reason = InPlaceReason::kLinks};
  using Holds = std::string (*)(const std::string& old, const std::string& now);
  struct Case {
    const char* name;
    std::vector<FaultyDisk::Fault> faults;
    EventKind kind;
    FileStep step;
    Holds holds;  // what the file holds afterwards, from the old text and the new
  };
  const Holds unchanged = [](const std::string& old, const std::string&) { return old; };
  const Holds whole = [](const std::string&, const std::string& now) { return now; };
  // The new text, what is left of a longer old one, and the NUL mark.
  const Holds marked = [](const std::string& old, const std::string& now) {
    return now + (old.size() > now.size() ? old.substr(now.size()) : "") + std::string(1, '\0');
  };
  const Case cases[] = {
      {"the file cannot be opened",
       {{DiskCall::kOpenForUpdate, 1, EACCES}},
       EventKind::kSaveFailed,
       FileStep::kOpenOriginal,
       unchanged},
      {"no room for the marked length",
       {{DiskCall::kResize, 1, ENOSPC}},
       EventKind::kSaveFailed,
       FileStep::kReserve,
       unchanged},
      {"no room, and the length cannot be given back",
       {{DiskCall::kResize, 1, ENOSPC}, {DiskCall::kResize, 2, EIO}},
       EventKind::kSaveFailedInPlace,
       FileStep::kReserve,
       unchanged},
      {"the marked length cannot be flushed",
       {{DiskCall::kSync, 1, EIO}},
       EventKind::kSaveFailed,
       FileStep::kSync,
       unchanged},
      // A write that fails writes half of its bytes first.
      {"the write fails half-way",
       {{DiskCall::kWrite, 1, EIO}},
       EventKind::kSaveFailedInPlace,
       FileStep::kWrite,
       [](const std::string& old, const std::string& now) {
         const std::size_t half = now.size() / 2;
         const std::size_t mark = std::max(old.size(), now.size());
         std::string file = now.substr(0, half) + (old.size() > half ? old.substr(half) : "");
         return file + std::string(mark + 1 - file.size(), '\0');
       }},
      {"the written text cannot be flushed",
       {{DiskCall::kSync, 2, EIO}},
       EventKind::kSaveFailedInPlace,
       FileStep::kSync,
       marked},
      {"the mark cannot be cut off",
       {{DiskCall::kResize, 2, EIO}},
       EventKind::kSaveFailedInPlace,
       FileStep::kTruncate,
       marked},
      {"the cut cannot be flushed",
       {{DiskCall::kSync, 3, EIO}},
       EventKind::kSaveFailedInPlace,
       FileStep::kSync,
       whole},
      {"the close fails",
       {{DiskCall::kClose, 1, EIO}},
       EventKind::kSaveFailedInPlace,
       FileStep::kCloseOriginal,
       whole},
  };
  const std::string big = appendRecords(head, 50);
  // A longer old text whose first part is as long as the new text, and ends
  // a line: the new text over it leaves its last line a whole record.
  std::string sameLength = big;
  sameLength.replace(0, 6, "200000");
  const std::string longerOld = sameLength + ann + "\n";
  for (const Case& c : cases) {
    for (const bool longer : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (longer ? ", a longer text" : ", a shorter text"));
      const std::string old = longer ? ann + "\n" : longerOld;
      writeWholeFile(kDataFileName, old);
      state = RecordState{.events = events.sink()};
      events.clear();

      FaultyDisk disk = linkedDisk(files, c.faults);
      EXPECT_EQ(save(disk), 0);
      EXPECT_TRUE(disk.fired());
      const RecordEvent failed{.kind = c.kind, .step = c.step, .error = c.faults.front().error};
      EXPECT_EQ(events.events(), (std::vector<RecordEvent>{told, failed}));
      EXPECT_EQ(fileBytes(kDataFileName), c.holds(old, big));
      EXPECT_EQ(directoryEntries(), kJustTheFile);
      EXPECT_EQ(dataFileOf(recordLines(head)), big);  // the list is untouched
      expectOldNewOrReported(files, old, big);

      // The next save puts it right, and says nothing more.
      events.clear();
      FaultyDisk again = linkedDisk(files);
      EXPECT_EQ(save(again), 1);
      EXPECT_TRUE(events.empty()) << events[0];
      EXPECT_EQ(fileBytes(kDataFileName), big);
    }
  }
}

std::string joined(const std::vector<std::string>& lines, const std::string& lineEnd) {
  std::string text;
  for (const std::string& line : lines) text += line + lineEnd;
  return text;
}

// A file Notepad saved as "Unicode" (or in big-endian UTF-16) loads as its
// text, in UTF-8, with nothing said; a save, atomic or in place, writes it
// back in UTF-16 of its byte order after its mark, with the line end it
// had, and the next save finds it as that save left it.
TEST_F(DataFileTest, AUtf16FileIsReadAndSavedInUtf16AsItWas) {
  Node bulk{};
  const std::string many = appendRecords(bulk, 3000);  // several blocks of reads and writes
  freeRecords(bulk);
  std::vector<std::string> lines = {
      "1001 张三 男 90 85 77 252", "1002 Zoë 女 1 2 3 6",
      "1003 \xF0\xA0\x80\x80\xF0\xA0\x80\x81 F 1 1 1 3"};  // a surrogate pair each
  for (std::size_t start = 0, end; (end = many.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(many.substr(start, end - start));
  }
  const Fields addedRecord{9, "李四", "女", 1, 2, 3, 6};
  const std::string added = dataLine(addedRecord);
  const RecordEvent told{.kind = EventKind::kNotAtomic, .reason = InPlaceReason::kLinks};
  const struct {
    const char* name;
    Utf16Order order;
    std::string lineEnd;  // the file's
    bool inPlace;
  } cases[] = {
      {"little-endian, CR LF lines, as Notepad saves", Utf16Order::kLittleEndian, "\r\n", false},
      {"big-endian, LF lines on a disk of CR LF lines", Utf16Order::kBigEndian, "\n", false},
      {"little-endian, saved in place", Utf16Order::kLittleEndian, "\r\n", true},
      {"big-endian, CR lines, saved in place", Utf16Order::kBigEndian, "\r", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyDisk disk = c.inPlace ? linkedDisk(files) : FaultyDisk(files);
    disk.setLineEnd("\r\n");
    freeRecords(head);
    events.clear();
    state = RecordState{.events = events.sink()};
    ASSERT_TRUE(writeWholeFile(kDataFileName,
                               utf16File(c.order == Utf16Order::kBigEndian, joined(lines, c.lineEnd))));

    ASSERT_EQ(load(disk), 1);
    EXPECT_EQ(recordLines(head), lines);
    EXPECT_EQ(state.encoding, TextEncoding::kUtf8);
    EXPECT_TRUE(events.empty()) << events[0];
    Node* const first = new Node(nodeOf(addedRecord));
    first->next = head.next;
    head.next = first;
    EXPECT_EQ(save(disk), 1);
    std::vector<std::string> now = lines;
    now.insert(now.begin(), added);
    EXPECT_EQ(fileBytes(kDataFileName), utf16File(c.order == Utf16Order::kBigEndian, joined(now, c.lineEnd)));
    // Saved again: the file is as the last save left it, judged by its bytes.
    EXPECT_EQ(save(disk), 1);
    EXPECT_EQ(fileBytes(kDataFileName), utf16File(c.order == Utf16Order::kBigEndian, joined(now, c.lineEnd)));
    EXPECT_EQ(events.events(), c.inPlace ? std::vector<RecordEvent>{told} : std::vector<RecordEvent>{});
    EXPECT_EQ(directoryEntries(), kJustTheFile);
  }
}

}  // namespace
