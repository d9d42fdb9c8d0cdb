// Unit tests of the file of deleted records, on a disk in memory: each kept
// record is a line as the data file holds it, added to the file's end
// without reading it, and flushed; every step of that failing in turn is
// reported and leaves the file as it was, and at the delete screen leaves
// the record in the list and the data file unsaved.
#include "records/deleted_records.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/menu.h"
#include "console/texts.h"
#include "data_file_fixture.h"
#include "fake_terminal.h"
#include "memory_disk.h"
#include "records/data_file.h"
#include "records/record_list.h"
#include "toolkit.h"

namespace {

const Fields kAnn = {1, "Ann", "F", 90, 85, 77, 252};
const Fields kBob = {2, "Bob", "M", 1, 2, 3, 6};
const Fields kYePing = {-5, "叶平", "女", 2147483647, 0, -1, 2147483646};
// 叶平 and 女 in GBK: a GBK file's words are kept as their bytes.
const Fields kYePingGbk = {-5, "\xD2\xB6\xC6\xBD", "\xC5\xAE", 2147483647, 0, -1, 2147483646};

// The calls that keeping one record makes, in order.
const std::vector<DiskCall> kOneKeep = {DiskCall::kOpenForAppend, DiskCall::kWrite, DiskCall::kSync,
                                        DiskCall::kClose};

// Each record kept is one line as the data file's save writes it, with the
// system's line end or a UTF-16 file's own, after what the file holds; a
// UTF-16 file's mark only at its start. The file is opened for adding
// alone, never read, and each line is flushed before the keep returns.
TEST_F(DataFileTest, EachKeptRecordIsALineOfTheDataFilesFormatAddedToTheEnd) {
  const struct {
    const char* name;
    const char* diskLineEnd;
    Utf16Order utf16;
    const char* utf16LineEnd;
    Fields chinese;
  } cases[] = {
      {"POSIX, UTF-8", "\n", Utf16Order::kNone, "", kYePing},
      {"POSIX, GBK", "\n", Utf16Order::kNone, "", kYePingGbk},
      {"Windows, GBK", "\r\n", Utf16Order::kNone, "", kYePingGbk},
      {"UTF-16, little-endian, CR LF", "\n", Utf16Order::kLittleEndian, "\r\n", kYePing},
      {"UTF-16, big-endian, the disk's line end", "\r\n", Utf16Order::kBigEndian, "", kYePing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files.remove(kDeletedFileName);
    state.utf16 = c.utf16;
    state.utf16LineEnd = c.utf16LineEnd;
    state.encoding = c.chinese.name == kYePingGbk.name ? TextEncoding::kGbk : TextEncoding::kUtf8;
    const std::string lineEnd = *c.utf16LineEnd != '\0' ? c.utf16LineEnd : c.diskLineEnd;
    std::string text;
    for (const Fields& record : {kAnn, c.chinese, kBob}) {
      SCOPED_TRACE(dataLine(record));
      FaultyDisk disk(files);
      disk.setLineEnd(c.diskLineEnd);
      const int syncs = files.syncs();
      EXPECT_TRUE(keepDeletedRecord(nodeOf(record), disk, state));
      EXPECT_EQ(disk.history(), kOneKeep);
      EXPECT_EQ(files.syncs(), syncs + 1);
      text += dataLine(record) + lineEnd;
      EXPECT_EQ(fileBytes(kDeletedFileName),
                c.utf16 == Utf16Order::kNone ? text : utf16File(c.utf16 == Utf16Order::kBigEndian, text));
    }
    EXPECT_EQ(files.openFiles(), 0U);
    EXPECT_TRUE(events.empty());
  }
}

// The step that a keep names when the call of kind `call` fails.
FileStep keepStepOf(DiskCall call) {
  switch (call) {
    case DiskCall::kOpenForAppend:
      return FileStep::kOpenForAppend;
    case DiskCall::kSync:
      return FileStep::kSync;
    case DiskCall::kClose:
      return FileStep::kCloseAppended;
    default:
      return FileStep::kWrite;
  }
}

// Every step of a keep failing in turn, with a file there and with none:
// the keep says no, one event names the step and the error, no file is left
// open, and the file is as it was; a new file made before the failure is
// left empty. A failed write or flush is cut back off the file, and what a
// failed cut leaves is the old text and part of the line, the write's
// failure alone reported. A close that fails comes after the flush: the
// line is then in the file and on the storage device, and the record stays
// in the list all the same, as for any failure.
TEST_F(DataFileTest, EveryFailingStepOfAKeepIsReportedAndLeavesTheFileAsItWas) {
  const std::string old = dataLine(kBob) + "\n";
  const std::string line = dataLine(kAnn) + "\n";
  int cases = 0;
  for (const bool oldExists : {true, false}) {
    for (const DiskCall call : kOneKeep) {
      for (const bool cutFails : {false, true}) {
        if (cutFails && call != DiskCall::kWrite && call != DiskCall::kSync) continue;
        for (const int error : {ENOSPC, EIO, EACCES, EROFS}) {
          SCOPED_TRACE(testing::Message()
                       << callName(call) << " fails with " << error
                       << (cutFails ? ", and so does the cut" : "") << (oldExists ? "" : ", no file"));
          ++cases;
          if (oldExists) {
            writeWholeFile(kDeletedFileName, old);
          } else {
            files.remove(kDeletedFileName);
          }
          events.clear();
          std::vector<FaultyDisk::Fault> faults = {{call, 1, error}};
          if (cutFails) faults.push_back({DiskCall::kResize, 1, EIO});
          FaultyDisk disk(files, faults);
          EXPECT_FALSE(keepDeletedRecord(nodeOf(kAnn), disk, state));
          EXPECT_TRUE(disk.fired());
          EXPECT_EQ(events.events(),
                    (std::vector<RecordEvent>{
                        {.kind = EventKind::kKeepDeletedFailed, .step = keepStepOf(call), .error = error}}));
          EXPECT_EQ(files.openFiles(), 0U);
          const std::string before = oldExists ? old : "";
          if (call == DiskCall::kOpenForAppend) {
            EXPECT_EQ(readWholeFile(kDeletedFileName),
                      oldExists ? std::optional<std::string>(old) : std::nullopt);
          } else if (call == DiskCall::kClose) {
            EXPECT_EQ(fileBytes(kDeletedFileName), before + line);
          } else if (cutFails && call == DiskCall::kWrite) {
            EXPECT_EQ(fileBytes(kDeletedFileName), before + line.substr(0, line.size() / 2));
          } else if (cutFails) {
            EXPECT_EQ(fileBytes(kDeletedFileName), before + line);
          } else {
            EXPECT_EQ(fileBytes(kDeletedFileName), before);
          }
        }
      }
    }
  }
  RecordProperty("cases", cases);
}

// The delete screen over a disk whose keep fails at each step in turn: one
// line says why the record stays, and the list, the data file and the
// run's count of unsaved changes are as before, no save being tried. The
// same delete made again, the disk working, deletes it.
TEST(DeleteScreenTest, ARecordThatCannotBeKeptStaysInTheListAndTheFile) {
  const ScratchDirectory scratch;  // nothing must reach the real disk
  ASSERT_FALSE(scratch.path().empty());
  const std::string file = dataLine(kAnn) + "\n" + dataLine(kBob) + "\n";
  const std::string deleteBob = std::to_string(menuNumber(MenuItem::kDelete)) + " 2 ";
  const struct {
    DiskCall call;
    const char* step;
  } cases[] = {{DiskCall::kOpenForAppend, "打开文件"},
               {DiskCall::kWrite, "写入"},
               {DiskCall::kSync, "写入磁盘"},
               {DiskCall::kClose, "关闭文件"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(callName(c.call));
    MemoryDisk memory;
    memory.setFile(kDataFileName, file);
    FaultyDisk disk(memory, {{c.call, 1, ENOSPC}});
    RecordState& state = startProgramRecordState(memory);
    FakeTerminal terminal;
    bool checked = false;
    terminal.setInput([&, fed = 0]() mutable -> std::string {
      switch (fed++) {
        case 0:
          state.disk = &disk;  // loaded: from here on the keep's calls are counted
          return deleteBob;
        case 1:  // at the continue question after the failed keep
          EXPECT_EQ(terminal.errors(),
                    std::string("无法把要删除的记录写入 studentInfo.txt.deleted（") + c.step +
                        "）：磁盘空间不足。为了不丢失这条记录，这次没有删除它，它还在名单中；"
                        "解决这个问题后可以再删除一次。\n");
          EXPECT_EQ(recordsOf(List), (std::vector<Fields>{kAnn, kBob}));
          EXPECT_EQ(memory.file(kDataFileName), file);
          EXPECT_EQ(disk.calls(DiskCall::kCreateTemp), 0) << "a save was tried";
          EXPECT_EQ(state.ledger.unsavedChanges, 0);
          checked = true;
          return "1 " + deleteBob;
        default:
          return "";
      }
    });
    {
      const ConsoleSession session(terminal, state);
      ASSERT_EQ(readFile(&List), 1);
      EXPECT_EQ(runMenu(), MenuEnd::kStop);
    }
    EXPECT_TRUE(checked);
    EXPECT_EQ(recordsOf(List), std::vector<Fields>{kAnn});
    EXPECT_EQ(memory.file(kDataFileName), dataLine(kAnn) + "\n");
    // A failed close came after the line was flushed: it is there twice.
    const std::string bobLine = dataLine(kBob) + "\n";
    EXPECT_EQ(memory.file(kDeletedFileName), c.call == DiskCall::kClose ? bobLine + bobLine : bobLine);
    freeRecords(List);
  }
}

}  // namespace
