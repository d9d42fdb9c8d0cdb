// Unit tests of the data file's load, on a disk in memory: every layout of
// whitespace, damaged records and the backup of their file, UTF-16 damage,
// and the refusal to save over a file that could not be read whole.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// A load returns 0 when there is no file, against 1 for the empty one in the next test. It is not
// a failure: `keepFile` stays false, so saving is not refused, and the load itself creates
// nothing.
TEST_F(DataFileTest, MissingFileLoadsNothingAndSaysNothing) {
  EXPECT_EQ(load(), 0);
  EXPECT_EQ(head.next, nullptr);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(state.target.keepFile);
  EXPECT_TRUE(directoryEntries().empty());
}

TEST_F(DataFileTest, EmptyFileLoadsAsAnEmptyList) {
  writeWholeFile(kDataFileName, "");
  EXPECT_EQ(load(), 1);
  EXPECT_EQ(head.next, nullptr);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(directoryEntries(), kJustTheFile);
}

// The cases hold whole records only, so whatever stands between the fields, the load must give the
// same records with no event and no backup. Words come back byte for byte, while numbers are
// written anew: `+5` in the file is expected as `5`.
TEST_F(DataFileTest, LoadsEveryLayoutOfWhitespaceAlike) {
  // A name keeps at most 99 bytes; one of 100 is cut in the damaged-record test. The limit counts
  // bytes, not characters, so the UTF-8 name is 96 letters and one character of three bytes.
  const std::string name99(99, 'n');
  const std::string utf8Name99 = std::string(96, 'n') + "中";
  const std::string mark = "\xEF\xBB\xBF";  // a UTF-8 byte-order mark
  // One Ctrl+Z with nothing but whitespace after it ends the file quietly, and inside a word it is
  // an ordinary byte. With a record or text after it, it is damage, as in the next test.
  const std::string ctrlZ = "\x1A";
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> records;
    TextEncoding encoding = TextEncoding::kUtf8;
  } cases[] = {
      {"one line per record", ann + "\n" + bob + "\n", {ann, bob}},
      {"CR LF", ann + "\r\n" + bob + "\r\n", {ann, bob}},
      {"blank lines", "\n\n" + ann + "\n\n\r\n \t \n" + bob + "\n\n", {ann, bob}},
      {"one field per line", "1\nAnn\nF\n90\n85\n77\n252\n2\r\nBob\r\nM\r\n1\r\n2\r\n3\r\n6\r\n", {ann, bob}},
      {"record spread over two lines", "1 Ann F\n90 85 77 252\n" + bob + "\n", {ann, bob}},
      {"two records on one line", ann + " " + bob + "\n", {ann, bob}},
      {"tabs, runs of spaces, no final line end",
       "  1\tAnn  F\t90 85\t\t77 252   \n2 Bob M 1 2 3 6",
       {ann, bob}},
      {"stored total kept", "1 Ann F 1 2 3 100\n", {"1 Ann F 1 2 3 100"}},
      {"32-bit extremes and signs",
       "-2147483648 张三 男 2147483647 -1 +5 -2147483648\n",
       {"-2147483648 张三 男 2147483647 -1 5 -2147483648"}},
      {"fields at full length",
       "1 " + name99 + " abcdefghijk 1 2 3 6\n",
       {"1 " + name99 + " abcdefghijk 1 2 3 6"}},
      {"UTF-8 name at full length", "1 " + utf8Name99 + " 女 1 2 3 6\n", {"1 " + utf8Name99 + " 女 1 2 3 6"}},
      {"CR line ends", ann + "\r" + bob + "\r", {ann, bob}},
      {"CR, CR LF and LF mixed, blank lines", ann + "\r\r\n\n\r" + bob, {ann, bob}},
      {"record spread over CR lines", "1 Ann F\r90 85\r77 252\r" + bob, {ann, bob}},
      {"byte-order mark", mark + ann + "\n" + bob + "\n", {ann, bob}},
      {"byte-order mark in GBK", mark + ann + "\r\n" + bob + "\r\n", {ann, bob}, TextEncoding::kGbk},
      {"byte-order mark alone", mark, {}},
      {"byte-order mark before the first blank line", mark + "\n" + ann, {ann}},
      {"the mark's bytes later are part of a word",
       ann + "\n3 " + mark + "Cy M 1 1 1 3\n",
       {ann, "3 " + mark + "Cy M 1 1 1 3"}},
      {"Ctrl+Z at the end", ann + "\n" + bob + "\n" + ctrlZ, {ann, bob}},
      {"Ctrl+Z right after the last record", ann + "\n" + bob + ctrlZ, {ann, bob}},
      {"Ctrl+Z then whitespace", ann + "\r\n" + ctrlZ + "\r\n \t\n", {ann}},
      {"Ctrl+Z alone", ctrlZ, {}},
      {"byte-order mark and Ctrl+Z alone", mark + ctrlZ, {}},
      {"Ctrl+Z inside a word", "1 A" + ctrlZ + "nn F 90 85 77 252\n", {"1 A" + ctrlZ + "nn F 90 85 77 252"}},
  };
  // A disk that hands out the file a byte at a time, as a short read would.
  class TrickleDisk final : public ForwardingDisk {
   public:
    using ForwardingDisk::ForwardingDisk;
    // Only the capacity changes, so the count and any error still come from the wrapped disk. One
    // byte a read puts a block boundary inside CR LF, the three-byte mark and multi-byte
    // characters, where a parser that looked only within its block would go wrong.
    int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) override {
      return next_.read(handle, buffer, std::min<std::size_t>(capacity, 1), got);
    }
  } trickle{files};
  for (const auto& c : cases) {
    for (Disk* disk : {static_cast<Disk*>(&files), static_cast<Disk*>(&trickle)}) {
      SCOPED_TRACE(testing::Message() << c.name << (disk == &trickle ? ", a byte per read" : ""));
      events.clear();
      // A load sets `state.encoding` to what it finds, so the case's own is put back each round;
      // otherwise the result of the last one would carry over.
      state.encoding = c.encoding;
      writeWholeFile(kDataFileName, c.file);
      EXPECT_EQ(load(*disk), 1);
      EXPECT_EQ(recordLines(head), c.records);
      EXPECT_EQ(events.events(), std::vector<RecordEvent>{});
      EXPECT_EQ(directoryEntries(), kJustTheFile) << "a backup was written";
      // What is saved is the records alone, each on a line of its own.
      std::string lines;
      // The mark, a Ctrl+Z at the end, blank lines and CR ends are not expected back: ann's line,
      // a Ctrl+Z and whitespace are saved as ann's line alone, and a file without records as an
      // empty file.
      for (const std::string& record : c.records) lines += record + "\n";
      EXPECT_EQ(save(), 1);
      EXPECT_EQ(fileBytes(kDataFileName), lines);
      freeRecords(head);
    }
  }
}

// The line where a record fails is tried again as the start of another, so a short record does not
// cost the good one after it: `1 Ann F 90 85 77` before bob's line gives `skipped(1)` and bob.
// Lines before the failing one are told as one range and the failing line, if bad too, by itself:
// `1`, `Ann` and `F x 77 252` on three lines give `skipped(1, 2)` and `skipped(3)`.
TEST_F(DataFileTest, DamagedRecordsAreSkippedAndTheFileBackedUp) {
  const std::string dee = "4 Dee F 2 2 2 6";
  const std::string longGap(std::size_t{100} * 1024, ' ');  // more than one read block
  const std::string ctrlZ = "\x1A";
  const std::string gbkNan = "\xC4\xD0";  // 男 in GBK
  // Built by count because a literal taken as a C string would stop at its first NUL.
  const auto nul = [](std::size_t count) { return std::string(count, '\0'); };
  const WordField kName = WordField::kName;
  const WordField kSex = WordField::kSex;
  const struct {
    const char* name;
    std::string file;
    // Surplus text after a whole record costs only that text, told as `stray`. A NUL right after
    // the last digit costs the record, but after a space the number is known to be complete and
    // the record stays.
    std::vector<std::string> records;
    std::vector<RecordEvent> events;  // before the one that says the file was backed up
    // Decides where an over-long word is cut. A sex keeps at most 11 bytes: of six GBK characters,
    // 12 bytes, five stay and make 10; of four UTF-8 ones of three bytes, three stay and make 9.
    TextEncoding encoding = TextEncoding::kUtf8;
  } cases[] = {
      {"word where a score belongs", "1 Ann F 90 x 77 252\n" + bob + "\n", {bob}, {skipped(1)}},
      {"word where the number belongs", "Ann 1 F 90 85 77 252\n" + bob + "\n", {bob}, {skipped(1)}},
      {"sign without digits", "1 Ann F 90 -x 77 252\n" + bob + "\n", {bob}, {skipped(1)}},
      {"sign alone", "1 Ann F - 85 77 252\n" + bob + "\n", {bob}, {skipped(1)}},
      {"number above 32 bits", "1 Ann F 2147483648 85 77 252\n" + bob + "\n", {bob}, {skipped(1)}},
      {"number below 32 bits", "-2147483649 Ann F 90 85 77 252\n" + bob + "\n", {bob}, {skipped(1)}},
      {"huge number last on its line",
       "1 Ann F 90 85 77 99999999999999999999\n" + bob + "\n",
       {bob},
       {skipped(1)}},
      {"file cut off inside its last record", ann + "\n2 Bob M 1 2", {ann}, {skipped(2)}},
      {"file cut off inside a word", ann + "\n2 Bo", {ann}, {skipped(2)}},
      {"last record short, then a line end", ann + "\n2 Bob M 1 2\n", {ann}, {skipped(2)}},
      {"damage in the middle",
       ann + "\n2 Bob M x 2 3 6\n" + cy + "\n" + dee + "\n",
       {ann, cy, dee},
       {skipped(2)}},
      {"short record before a good one",
       "1 Ann F 90 85 77\n" + bob + "\n" + cy + "\n",
       {bob, cy},
       {skipped(1)}},
      {"short record in the middle", ann + "\n1 2 3\n" + bob + "\n", {ann, bob}, {skipped(2)}},
      {"damaged record spread over lines",
       ann + "\n2 Bob\nM x 3 6\n" + cy + "\n",
       {ann, cy},
       {skipped(2), skipped(3)}},
      {"spread over three lines", "1\nAnn\nF x 77 252\n" + bob + "\n", {bob}, {skipped(1, 2), skipped(3)}},
      {"failure on the line after the record began",
       "1 Ann F 90 85 77\nx y\n" + bob + "\n",
       {bob},
       {skipped(1), skipped(2)}},
      {"short record before a line longer than a read block",
       "1 Ann F 90 85 77\n2" + longGap + "Bob M 1 2 3 6\n" + cy + "\n",
       {bob, cy},
       {skipped(1)}},
      {"short record on a line longer than a read block",
       "1 Ann" + longGap + "F 90 85 77\n" + bob + "\n",
       {bob},
       {skipped(1)}},
      {"damaged line longer than a read block",
       "1 Ann F 90 x" + longGap + "77 252\n" + bob + "\n",
       {bob},
       {skipped(1)}},
      {"text after a whole record", ann + " extra\n" + bob + "\n", {ann, bob}, {stray(1)}},
      {"number and word after a whole record, then a record",
       ann + " 7 x\n" + bob + "\n",
       {ann, bob},
       {stray(1)}},
      {"text after a whole record running on over lines",
       ann + " 9\nBob\nM x\n" + cy + "\n",
       {ann, cy},
       {stray(1), skipped(2), skipped(3)}},
      {"CR lines with damage",
       "1 Ann F 90 x 77 252\r" + bob + "\r3 Cy M 1 x 1 3\r" + dee + "\r",
       {bob, dee},
       {skipped(1), skipped(3)}},
      {"CR lines, short record before a good one",
       "1 Ann F 90 85 77\r" + bob + "\r" + cy,
       {bob, cy},
       {skipped(1)}},
      {"CR, CR LF and LF mixed",
       ann + "\r\r\n\nx\n\r" + bob + "\r\n2 y\r",
       {ann, bob},
       {skipped(4), skipped(7)}},
      {"text after a whole record on a CR line", ann + " extra\r" + bob + "\r", {ann, bob}, {stray(1)}},
      {"Ctrl+Z with a record after it", ann + "\n" + ctrlZ + "\n" + bob + "\n", {ann, bob}, {skipped(2)}},
      {"Ctrl+Z with text after it on its line",
       ann + "\n" + ctrlZ + "x\n" + bob + "\n",
       {ann, bob},
       {skipped(2)}},
      {"Ctrl+Z after a record, with a record after it",
       ann + ctrlZ + "\n" + bob + "\n",
       {ann, bob},
       {stray(1)}},
      {"two Ctrl+Z at the end", ann + "\n" + ctrlZ + ctrlZ, {ann}, {skipped(2)}},
      {"Ctrl+Z where a score belongs", "1 Ann F 90 " + ctrlZ + " 77 252\n" + bob + "\n", {bob}, {skipped(1)}},
      {"Ctrl+Z inside a record that it cuts off", ann + "\n2 Bob M 1" + ctrlZ, {ann}, {skipped(2)}},
      // NUL bytes: blocks a power cut left unwritten, or the mark of a save in
      // place cut off (which then ends the file).
      {"a file of NUL bytes", nul(4096), {}, {nulsAtEnd(1, 1, 4096)}},
      {"records followed by a NUL block",
       ann + "\n" + bob + "\n" + nul(4096),
       {ann, bob},
       {nulsAtEnd(3, 3, 4096)}},
      {"a NUL block that cuts the last record",
       ann + "\n2 Bob M 1" + nul(100),
       {ann},
       {skipped(2), nulsAtEnd(2, 2, 100)}},
      {"NUL runs over lines between records, in a CR LF file",
       ann + "\r\n" + nul(2) + "\r\n\r\n" + nul(1) + " \r\n" + bob + "\r\n",
       {ann, bob},
       {nuls(2, 4, 3)}},
      {"NUL bytes, then whitespace, end the file",
       ann + "\n" + nul(3) + "\n \n",
       {ann},
       {nulsAtEnd(2, 2, 3)}},
      {"NUL inside a word",
       "1 A" + nul(1) + "nn F 90 85 77 252\n" + bob + "\n",
       {bob},
       {skipped(1), nuls(1, 1, 1)}},
      {"NUL where a score belongs",
       "1 Ann F 90 " + nul(2) + " 77 252\n" + bob + "\n",
       {bob},
       {skipped(1), nuls(1, 1, 2)}},
      {"NUL right after a record's last number, which it may have cut",
       ann + nul(1) + "\n" + bob + "\n",
       {bob},
       {skipped(1), nuls(1, 1, 1)}},
      {"NUL after a whole record and a space",
       ann + " " + nul(1) + "\n" + bob + "\n",
       {ann, bob},
       {nuls(1, 1, 1)}},
      {"a whole record after NUL bytes on its line",
       nul(5) + ann + "\n" + bob + "\n",
       {ann, bob},
       {nuls(1, 1, 5)}},
      {"a record spread over lines, cut by NUL bytes on its second",
       "1 Ann F\n90 85" + nul(7) + "\n" + bob + "\n",
       {bob},
       {skipped(1), skipped(2), nuls(2, 2, 7)}},
      {"NUL block in a line longer than a read block",
       ann + "\n2 Bob M" + longGap + nul(70000) + "1 2 3 6\n" + cy + "\n",
       {ann, cy},
       {skipped(2), nuls(2, 2, 70000)}},
      {"part of a byte-order mark", "\xEF\xBB" + ann + "\n" + bob + "\n", {bob}, {skipped(1)}},
      {"several damaged records",
       "x\n" + ann + "\n2 Bob M ? 2 3 6\n" + cy + "\nCy\n",
       {ann, cy},
       {skipped(1), skipped(3), skipped(5)}},
      {"CR LF lines", ann + "\r\n\r\n3 Cy M 1 x 1 3\r\n" + bob + "\r\n", {ann, bob}, {skipped(3)}},
      {"nothing readable", "garbage\n", {}, {skipped(1)}},
      {"name one byte too long",
       "1 " + std::string(100, 'n') + " F 1 2 3 6\n" + bob + "\n",
       {"1 " + std::string(99, 'n') + " F 1 2 3 6", bob},
       {cut(1, kName, std::string(99, 'n'))}},
      {"name cut before a character",
       ann + "\n2 " + std::string(97, 'n') + "中 M 1 2 3 6\n",
       {ann, "2 " + std::string(97, 'n') + " M 1 2 3 6"},
       {cut(2, kName, std::string(97, 'n'))}},
      {"sex too long",
       ann + "\n2 Bob 男男男男 1 2 3 6\n",
       {ann, "2 Bob 男男男 1 2 3 6"},
       {cut(2, kSex, "男男男")}},
      {"GBK sex too long, cut at a whole character",  // UTF-8 would keep 11 of its 12 bytes
       ann + "\n2 Bob " + gbkNan + gbkNan + gbkNan + gbkNan + gbkNan + gbkNan + " 1 2 3 6\n",
       {ann, "2 Bob " + gbkNan + gbkNan + gbkNan + gbkNan + gbkNan + " 1 2 3 6"},
       {cut(2, kSex, gbkNan + gbkNan + gbkNan + gbkNan + gbkNan)},
       TextEncoding::kGbk},
      {"name cut in a skipped record",
       "1 " + std::string(120, 'n') + " F x 2 3 6\n" + bob + "\n",
       {bob},
       {cut(1, kName, std::string(99, 'n')), skipped(1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    state.encoding = c.encoding;
    // A backup left by the case before would let the list of names below hold even if this load
    // wrote none.
    files.remove(kBackupFileName);
    writeWholeFile(kDataFileName, c.file);

    EXPECT_EQ(load(), 1);
    EXPECT_EQ(recordLines(head), c.records);
    std::vector<RecordEvent> expected = c.events;
    // The backup comes after the whole file has been read, so its event follows those of the row,
    // whatever they are.
    expected.push_back(kBackedUp);
    EXPECT_EQ(events.events(), expected);
    // Although records were dropped, the backup holds their text, so saving is allowed. The data
    // file itself must still have its old bytes, as the load writes only the backup.
    EXPECT_FALSE(state.target.keepFile);
    EXPECT_EQ(fileBytes(kBackupFileName), c.file);
    EXPECT_EQ(fileBytes(kDataFileName), c.file);
    EXPECT_EQ(directoryEntries(), (std::vector<std::string>{kDataFileName, kBackupFileName}));
    freeRecords(head);
  }
}

// The load itself tells no one: it returns its reports, in the order found,
// and `readFile` tells them to the state's sink, the same and in that order.
TEST_F(DataFileTest, ALoadReturnsItsReportsAndReadFileTellsThem) {
  const std::string damaged = ann + "\n2 Bob M x 2 3 6\n" + bob + " extra\n";
  const std::vector<RecordEvent> found = {skipped(2), stray(3), kBackedUp};
  writeWholeFile(kDataFileName, damaged);
  const LoadOutcome outcome = loadRecords(&head, files, state);
  EXPECT_TRUE(outcome.opened);
  EXPECT_EQ(outcome.events, found);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(recordLines(head).size(), 2U);
  freeRecords(head);

  // The first load left a backup, so both files go and the second load starts from the same disk
  // as the first. The loop runs over a returned list of names, which removing files does not
  // disturb.
  for (const std::string& name : directoryEntries()) files.remove(name);
  writeWholeFile(kDataFileName, damaged);
  EXPECT_EQ(load(), 1);
  EXPECT_EQ(events.events(), found);
}

// Every call of a load, whole or damaged (which also writes the backup),
// fails in turn. A failure that could hide records from memory, or leave
// the skipped text without a copy, is reported once and stops every save
// until a good load, so the file is never overwritten; the only call that
// may fail unnoticed is the close of a file already read to its end.
TEST_F(DataFileTest, EveryFailingStepOfALoadKeepsTheFileAndSavesNothingOverIt) {
  constexpr std::size_t kBlock = 64;  // a few records make several blocks of reads
  constexpr std::size_t kRecords = 12;
  Node scratch{};
  const std::string whole = appendRecords(scratch, kRecords);
  freeRecords(scratch);
  const std::string damaged = "1 Ann F x 85 77 252\n" + whole;  // the first record is skipped
  int cases = 0;
  for (const std::string* file : {&whole, &damaged}) {
    const bool isDamaged = file == &damaged;
    writeWholeFile(kDataFileName, *file);
    // Given no faults, this disk only counts. The clean load shows how many calls of each kind
    // there are, which bounds `k` below; a kind with no calls gets no rounds.
    FaultyDisk counter(files);
    ASSERT_EQ(load(counter, kBlock), 1);
    ASSERT_EQ(recordLines(head).size(), kRecords);
    freeRecords(head);
    // With four reads or more, some failures strike after records are already in the list, not
    // just before the first one.
    ASSERT_GE(counter.calls(DiskCall::kRead), 4);
    files.remove(kBackupFileName);

    for (const DiskCall call :
         {DiskCall::kOpenForRead, DiskCall::kRead, DiskCall::kClose, DiskCall::kCreateTemp, DiskCall::kWrite,
          DiskCall::kSync, DiskCall::kReplace}) {
      for (int k = 1; k <= counter.calls(call); ++k) {
        // Several codes are tried so that a report with a fixed code in place of the disk's own
        // would not pass.
        for (const int error : {EIO, EACCES, ENOSPC}) {
          SCOPED_TRACE(testing::Message() << (isDamaged ? "damaged file: " : "whole file: ") << callName(call)
                                          << " #" << k << " fails with " << error);
          ++cases;
          // The round before ended with a save of other records and may have left a backup, so
          // both files are set up anew.
          writeWholeFile(kDataFileName, *file);
          files.remove(kBackupFileName);
          events.clear();

          FaultyDisk disk(files, {{call, k, error}});
          load(disk, kBlock);
          // A fault that was not reached would leave a plain good load, so the round stops here
          // instead of being judged as a failing one.
          ASSERT_TRUE(disk.fired());
          std::vector<RecordEvent> failures;
          for (const RecordEvent& event : events.events()) {
            if (event.error == error) failures.push_back(event);
          }
          // The damaged line is the first, so once a record is in the list its skip must have been
          // told too. With an empty list the load failed before that, and no skip is expected.
          // This has to be worked out before `freeRecords` empties the list.
          const std::size_t skipEvents = isDamaged && head.next != nullptr ? 1 : 0;
          EXPECT_EQ(fileBytes(kDataFileName), *file);
          const std::size_t loaded = recordLines(head).size();
          const std::size_t eventCount = events.size();
          freeRecords(head);
          // Records in memory give the save below something to write, so a save wrongly let
          // through would show as changed bytes in the file.
          appendRecords(head, 2);  // a change made after the load
          events.clear();

          // A `kClose` round takes this branch only if the close that failed was that of the file
          // being read. A close that fails elsewhere is judged with the failures below.
          if (disk.firedOnReadClose()) {
            // Nothing was lost: the load is whole and saving works.
            EXPECT_EQ(failures, std::vector<RecordEvent>{});
            EXPECT_EQ(loaded, kRecords);
            EXPECT_FALSE(state.target.keepFile);
            EXPECT_EQ(save(), 1);
          } else {
            ASSERT_EQ(failures.size(), 1U) << "events: " << eventCount;
            // The total is the one failure plus the skip, if there is one, so no `kBackedUp` may
            // come with a failure.
            EXPECT_EQ(eventCount, failures.size() + skipEvents);
            EXPECT_TRUE(failures[0].kind == EventKind::kCannotRead ||
                        failures[0].kind == EventKind::kReadIncomplete ||
                        failures[0].kind == EventKind::kBackupFailed)
                << failures[0];
            // A failed read may leave the records that came before it in the list, and a failed
            // backup may leave all twelve, so only the upper limit is fixed.
            EXPECT_LE(loaded, kRecords);
            EXPECT_TRUE(state.target.keepFile);
            EXPECT_EQ(save(), 0);
            EXPECT_EQ(events.events(), std::vector<RecordEvent>{kSaveRefused});
            EXPECT_EQ(fileBytes(kDataFileName), *file);
          }
          std::vector<std::string> left = directoryEntries();
          std::erase(left, std::string(kBackupFileName));
          EXPECT_EQ(left, kJustTheFile) << "a temporary file was left";
          // A failed load need not leave a backup, but one that exists must be a whole copy, not
          // the part written before the failure.
          if (files.file(kBackupFileName)) {
            EXPECT_EQ(fileBytes(kBackupFileName), *file);
          }
          freeRecords(head);

          // The next good load lifts any refusal, and a save writes everything.
          writeWholeFile(kDataFileName, whole);
          ASSERT_EQ(load(), 1);
          // The extra record makes the list differ from the file, 13 records against 12, so the
          // reload shows that the save really wrote and did not merely return 1.
          appendRecords(head, 1);
          const std::vector<std::string> expected = recordLines(head);
          EXPECT_EQ(save(), 1);
          freeRecords(head);
          ASSERT_EQ(load(), 1);
          EXPECT_EQ(recordLines(head), expected);
          freeRecords(head);
        }
      }
    }
  }
  RecordProperty("cases", cases);
}

// A file that exists but cannot be read whole may hold records that are not
// in memory: saves are refused until the next load.
TEST_F(DataFileTest, AFileThatCannotBeReadIsNeverOverwritten) {
  const std::string old = ann + "\n" + bob + "\n";
  const struct {
    const char* name;
    DiskCall call;
    // Counts the calls of that kind from 1. With `kRead` 2 the first read has already brought both
    // records, so the file would look whole if the failed read were taken for its end.
    int k;
    int error;
    EventKind kind;
  } cases[] = {
      {"cannot open", DiskCall::kOpenForRead, 1, EACCES, EventKind::kCannotRead},
      {"cannot read", DiskCall::kRead, 1, EIO, EventKind::kReadIncomplete},
      {"cannot read to the end", DiskCall::kRead, 2, EIO,
       EventKind::kReadIncomplete},  // after the records came
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeWholeFile(kDataFileName, old);
    events.clear();
    FaultyDisk disk(files, {{c.call, c.k, c.error}});
    load(disk);
    EXPECT_TRUE(disk.fired());
    const RecordEvent failed{.kind = c.kind, .error = c.error};
    EXPECT_EQ(events.events(), std::vector<RecordEvent>{failed});
    freeRecords(head);

    appendRecords(head, 1);
    events.clear();
    // Two saves show that a refusal is not used up by the first: `keepFile` holds until a good
    // load, and each refused save sends its own event.
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(events.events(), (std::vector<RecordEvent>{kSaveRefused, kSaveRefused}));
    EXPECT_EQ(fileBytes(kDataFileName), old);
    EXPECT_EQ(directoryEntries(), kJustTheFile);
    freeRecords(head);

    // The next good load lifts the refusal.
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(save(), 1);
    freeRecords(head);
  }
}

// A UTF-16 file's own edge cases: a file without a line end, or without a
// record, keeps its mark and takes the disk's line end; what is no UTF-16
// character is damage, skipped and reported where it is, and the file backed up.
TEST_F(DataFileTest, AUtf16FilesDamageIsSkippedAndReported) {
  using namespace std::string_literals;
  // The little-endian mark. `units` adds none, since `UTF-16LE` names the byte order itself, so
  // the files below put the mark in front by hand.
  const std::string le = "\xFF\xFE";
  const auto units = [](const std::string& text) { return byIconv("UTF-16LE", "UTF-8", text).value(); };
  const struct {
    const char* name;
    // Lone surrogates are spliced in as raw bytes because they are not text that can be converted:
    // 40 D8 is the unit D840 and 00 DC is DC00. The `s` suffix keeps the length; without it the
    // second literal would end at its zero byte.
    std::string file;
    std::vector<std::string> records;
    // A broken unit, or the odd byte at the end, is told as one NUL byte on its line. Inside a
    // name it also costs the record, hence `skipped(2)` before it; alone on its line it costs no
    // record.
    std::vector<RecordEvent> events;
    // Line ends stay those of the file: CR LF comes back as CR LF and LF as LF. A file of the mark
    // alone is saved as the mark, not as an empty file.
    std::string saved;  // the file after a save
  } cases[] = {
      {"one line without its end", le + units(ann), {ann}, {}, le + units(ann + "\n")},
      {"the mark alone", le, {}, {}, le},
      {"a lone high surrogate in a name",
       le + units(ann + "\r\n2 B") + "\x40\xD8"s + units("b M 1 2 3 6\r\n" + cy + "\r\n"),
       {ann, cy},
       {skipped(2), nuls(2, 2, 1), kBackedUp},
       le + units(ann + "\r\n" + cy + "\r\n")},
      {"a lone low surrogate",
       le + units(ann + "\n") + "\x00\xDC"s + units("\n" + cy + "\n"),
       {ann, cy},
       {nuls(2, 2, 1), kBackedUp},
       le + units(ann + "\n" + cy + "\n")},
      {"an odd byte at the end, as a cut-off save leaves",
       le + units(ann + "\r\n") + "2"s,
       {ann},
       {nulsAtEnd(2, 2, 1), kBackedUp},
       le + units(ann + "\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freeRecords(head);
    events.clear();
    files.remove(kBackupFileName);
    // The assignment replaces the whole state, so nothing the last load set in it carries over.
    // The sink has to be handed over again for the reports to reach `events`.
    state = RecordState{.events = events.sink()};
    ASSERT_TRUE(writeWholeFile(kDataFileName, c.file));
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(recordLines(head), c.records);
    EXPECT_EQ(events.events(), c.events);
    // A row without events is a clean load, so no backup is looked for. The other rows list
    // `kBackedUp` themselves, unlike those of the damaged-record table.
    if (!c.events.empty()) {
      EXPECT_EQ(fileBytes(kBackupFileName), c.file);
    }
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(fileBytes(kDataFileName), c.saved);
  }
}

}  // namespace
