// Unit tests of the data file: loading (layouts, damaged records, the
// backup), saving (format, permissions, every way a save can fail) and the
// refusal to save over a file that could not be read.

#include "records/data_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "records/disk.h"
#include "records/node.h"
#include "records/record_event.h"
#include "records/record_state.h"
#include "toolkit.h"

namespace {

// Appends `count` varied records after `head`. Returns the data file that
// holds exactly them.
std::string appendRecords(Node& head, int count) {
  Node* tail = &head;
  while (tail->next != nullptr) tail = tail->next;
  std::string text;
  for (int i = 0; i < count; ++i) {
    const Fields record{100000 + i,
                        (i % 2 == 0 ? "学生" : "student") + std::to_string(i),
                        i % 3 == 0 ? "女" : "M",
                        i % 101,
                        -i,
                        i % 7 == 0 ? INT32_MAX : 60,
                        i % 5 == 0 ? INT32_MIN : i};  // not the sum: kept as stored
    tail->next = new Node(nodeOf(record));
    tail = tail->next;
    text += dataLine(record) + "\n";
  }
  return text;
}

std::string fileBytes(const char* path) { return readWholeFile(path).value_or("<missing>"); }

// Each test runs in a fresh directory of its own, with a record state of its
// own whose events it keeps.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }
  void TearDown() override { freeRecords(head); }

  int load(Disk& disk = systemDisk(), std::size_t blockSize = kFileBlockSize) {
    return readFile(&head, disk, state, blockSize);
  }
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

const std::vector<std::string> kJustTheFile = {kDataFileName};

const std::string ann = "1 Ann F 90 85 77 252";
const std::string bob = "2 Bob M 1 2 3 6";
const std::string cy = "3 Cy M 1 1 1 3";

RecordEvent skipped(long first, long last) {
  return {.kind = EventKind::kRecordSkipped, .firstLine = first, .lastLine = last};
}
RecordEvent skipped(long line) { return skipped(line, line); }
RecordEvent nuls(long first, long last, std::uint64_t count) {
  return {.kind = EventKind::kNulBytes, .firstLine = first, .lastLine = last, .count = count};
}
RecordEvent nulsAtEnd(long first, long last, std::uint64_t count) {
  return {.kind = EventKind::kNulBytesAtEnd, .firstLine = first, .lastLine = last, .count = count};
}
RecordEvent stray(long line) { return {.kind = EventKind::kStrayText, .firstLine = line, .lastLine = line}; }
RecordEvent cut(long line, WordField field, const std::string& kept) {
  return {.kind = EventKind::kWordCut, .firstLine = line, .lastLine = line, .field = field, .stored = kept};
}
const RecordEvent kBackedUp{.kind = EventKind::kBackedUp};
const RecordEvent kSaveRefused{.kind = EventKind::kSaveRefused};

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

TEST_F(DataFileTest, LoadsEveryLayoutOfWhitespaceAlike) {
  const std::string name99(99, 'n');
  const std::string utf8Name99 = std::string(96, 'n') + "中";
  const std::string mark = "\xEF\xBB\xBF";  // a UTF-8 byte-order mark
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
    int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) override {
      return next_.read(handle, buffer, std::min<std::size_t>(capacity, 1), got);
    }
  } trickle;
  for (const auto& c : cases) {
    for (Disk* disk : {&systemDisk(), static_cast<Disk*>(&trickle)}) {
      SCOPED_TRACE(testing::Message() << c.name << (disk == &trickle ? ", a byte per read" : ""));
      events.clear();
      state.encoding = c.encoding;
      writeWholeFile(kDataFileName, c.file);
      EXPECT_EQ(load(*disk), 1);
      EXPECT_EQ(recordLines(head), c.records);
      EXPECT_EQ(events.events(), std::vector<RecordEvent>{});
      EXPECT_EQ(directoryEntries(), kJustTheFile) << "a backup was written";
      // What is saved is the records alone, each on a line of its own.
      std::string lines;
      for (const std::string& record : c.records) lines += record + "\n";
      EXPECT_EQ(save(), 1);
      EXPECT_EQ(fileBytes(kDataFileName), lines);
      freeRecords(head);
    }
  }
}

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

TEST_F(DataFileTest, DamagedRecordsAreSkippedAndTheFileBackedUp) {
  const std::string dee = "4 Dee F 2 2 2 6";
  const std::string longGap(std::size_t{100} * 1024, ' ');  // more than one read block
  const std::string ctrlZ = "\x1A";
  const std::string gbkNan = "\xC4\xD0";  // 男 in GBK
  const auto nul = [](std::size_t count) { return std::string(count, '\0'); };
  const WordField kName = WordField::kName;
  const WordField kSex = WordField::kSex;
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> records;
    std::vector<RecordEvent> events;  // before the one that says the file was backed up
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
    std::filesystem::remove(kBackupFileName);
    writeWholeFile(kDataFileName, c.file);

    EXPECT_EQ(load(), 1);
    EXPECT_EQ(recordLines(head), c.records);
    std::vector<RecordEvent> expected = c.events;
    expected.push_back(kBackedUp);
    EXPECT_EQ(events.events(), expected);
    EXPECT_FALSE(state.target.keepFile);
    EXPECT_EQ(fileBytes(kBackupFileName), c.file);
    EXPECT_EQ(fileBytes(kDataFileName), c.file);
    EXPECT_EQ(directoryEntries(), (std::vector<std::string>{kDataFileName, kBackupFileName}));
    freeRecords(head);
  }
}

// The data file's encoding is found from its names and sexes, whatever the
// console's; a file that mixes two is made one, in memory, and backed up.
TEST_F(DataFileTest, TheFilesEncodingIsFoundFromItsWords) {
  constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
  constexpr TextEncoding kGbk = TextEncoding::kGbk;
  constexpr TextEncoding kGb18030 = TextEncoding::kGb18030;
  const WordField kName = WordField::kName;
  const WordField kSex = WordField::kSex;
  // Words in UTF-8 and in the GB family; 𠮷 (U+20BB7) is a four-byte
  // character in both.
  const std::string zhangU = "张三", zhangG = "\xD5\xC5\xC8\xFD";
  const std::string liU = "李四", liG = "\xC0\xEE\xCB\xC4";
  const std::string nanU = "男", nanG = "\xC4\xD0";
  const std::string nvU = "女", nvG = "\xC5\xAE";
  const std::string zhongU = "中", zhongG = "\xD6\xD0";
  const std::string jiU = "𠮷", jiG = "\x95\x34\xB2\x35";
  const std::string liuG = "\xC1\xF5";                              // 刘
  const std::string esszettU = "ß", esszettG = "\x81\x30\x89\x38";  // not in GBK
  const std::string yepingU = "叶平", yepingG = "\xD2\xB6\xC6\xBD";
  const std::string jose = "Jos\xC3\xA9", mueller = "M\xC3\xBCller";  // in UTF-8
  // GB18030's FE 51, of two bytes, is U+20087, of four in UTF-8.
  const std::string fe51G = "\xFE\x51", fe51U = "\xF0\xA0\x82\x87";
  const auto times = [](const std::string& word, int count) {
    std::string made;
    for (int i = 0; i < count; ++i) made += word;
    return made;
  };
  const auto line = [](int id, const std::string& name, const std::string& sex) {
    return std::to_string(id) + " " + name + " " + sex + " 1 2 3 6";
  };
  const auto mixed = [](std::uint64_t converted, TextEncoding into) {
    return RecordEvent{.kind = EventKind::kMixedEncodings, .count = converted, .encoding = into};
  };
  const struct {
    const char* name;
    std::string file;
    TextEncoding console;  // the encoding typed words arrive in
    TextEncoding preset;   // the encoding a new file would get
    TextEncoding found;
    std::vector<std::string> records;
    std::vector<RecordEvent> events = {};  // a backup told last
  } cases[] = {
      {"GBK file, UTF-8 console (GBK's 女 is valid UTF-8 too)",
       dataFileOf({line(1, zhangG, nanG), line(2, liG, nvG), ann}),
       kUtf8,
       kUtf8,
       kGb18030,
       {line(1, zhangG, nanG), line(2, liG, nvG), ann}},
      {"GBK file, GBK console",
       dataFileOf({line(1, zhangG, nanG)}),
       kGbk,
       kGbk,
       kGbk,
       {line(1, zhangG, nanG)}},
      {"GBK file, GB18030 console",
       dataFileOf({line(1, zhangG, nanG)}),
       kGb18030,
       kGb18030,
       kGb18030,
       {line(1, zhangG, nanG)}},
      {"UTF-8 file, GBK console",
       dataFileOf({line(1, zhangU, nanU)}),
       kGbk,
       kGbk,
       kUtf8,
       {line(1, zhangU, nanU)}},
      {"UTF-8 file whose words have the form of GB text too, GBK console",
       dataFileOf({line(1, zhangU, "M")}),
       kGbk,
       kGbk,
       kUtf8,
       {line(1, zhangU, "M")}},
      {"UTF-8 file where a new file would be GB",
       dataFileOf({line(1, zhangU, nanU)}),
       kUtf8,
       kGb18030,
       kUtf8,
       {line(1, zhangU, nanU)}},
      {"ASCII only keeps the encoding set", dataFileOf({ann, bob}), kUtf8, kGb18030, kGb18030, {ann, bob}},
      {"ASCII only, GBK console", dataFileOf({ann, bob}), kGbk, kGbk, kGbk, {ann, bob}},
      {"empty file", "", kUtf8, kGb18030, kGb18030, {}},
      {"GB18030 four-byte name, UTF-8 console",
       dataFileOf({line(1, liuG + jiG, nvG)}),
       kUtf8,
       kUtf8,
       kGb18030,
       {line(1, liuG + jiG, nvG)}},
      {"GB18030 four-byte name, GBK console: kept as it is",
       dataFileOf({line(1, liuG + jiG, nvG)}),
       kGbk,
       kGbk,
       kGbk,
       {line(1, liuG + jiG, nvG)}},
      {"GB bytes that UTF-8 would read as Chinese too stay in a GB file",
       dataFileOf({line(1, zhangG, nanG), line(2, zhongU + zhongU, nanG)}),
       kUtf8,
       kUtf8,
       kGb18030,
       {line(1, zhangG, nanG), line(2, zhongU + zhongU, nanG)}},
      {"UTF-8 bytes that GB would read too stay in a UTF-8 file",
       dataFileOf({line(1, zhongU, nanU), line(2, "Zo\xC3\xAB", "F")}),
       kGbk,
       kGbk,
       kUtf8,
       {line(1, zhongU, nanU), line(2, "Zo\xC3\xAB", "F")}},
      {"a damaged word of neither encoding counts for nothing",
       dataFileOf({line(1, zhangU, nanU), line(2, "a\x80", "M")}),
       kGbk,
       kGbk,
       kUtf8,
       {line(1, zhangU, nanU), line(2, "a\x80", "M")}},
      {"mixed, most words UTF-8: the GBK ones are converted, 女 too",
       dataFileOf({line(1, zhangU, nanU), line(2, liU, nvU), line(3, zhongU, nanU), line(4, liG, nvG)}),
       kGbk,
       kGbk,
       kUtf8,
       {line(1, zhangU, nanU), line(2, liU, nvU), line(3, zhongU, nanU), line(4, liU, nvU)},
       {mixed(2, kUtf8), kBackedUp}},
      {"mixed, most words GB: the UTF-8 ones are converted, 𠮷 as four bytes",
       dataFileOf({line(1, zhangG, nanG), line(2, liG, nvG), line(3, jiU, nanU), line(4, zhangU, nvU),
                   line(5, liG, nanG)}),
       kUtf8,
       kUtf8,
       kGb18030,
       {line(1, zhangG, nanG), line(2, liG, nvG), line(3, jiG, nanG), line(4, zhangG, nvG),
        line(5, liG, nanG)},
       {mixed(4, kGb18030), kBackedUp}},
      {"mixed, as many of each, UTF-8 set",
       dataFileOf({line(1, zhongU, "M"), line(2, zhangG, "M")}),
       kUtf8,
       kUtf8,
       kUtf8,
       {line(1, zhongU, "M"), line(2, zhangU, "M")},
       {mixed(1, kUtf8), kBackedUp}},
      {"mixed, as many of each, GBK set",
       dataFileOf({line(1, zhongU, "M"), line(2, zhangG, "M")}),
       kGbk,
       kGbk,
       kGbk,
       {line(1, zhongG, "M"), line(2, zhangG, "M")},
       {mixed(1, kGbk), kBackedUp}},
      {"mixed, as many of each, GB set for a UTF-8 console",
       dataFileOf({line(1, zhongU, "M"), line(2, zhangG, "M")}),
       kUtf8,
       kGb18030,
       kGb18030,
       {line(1, zhongG, "M"), line(2, zhangG, "M")},
       {mixed(1, kGb18030), kBackedUp}},
      {"mixed: a word with no character of its encoding stays as it is",
       dataFileOf({line(1, zhangU, nanU), line(2, liU, nvU), line(3, "\x84\x31\xA5\x30", nanG)}),
       kUtf8,
       kUtf8,
       kUtf8,
       {line(1, zhangU, nanU), line(2, liU, nvU), line(3, "\x84\x31\xA5\x30", nanU)},
       {mixed(1, kUtf8), kBackedUp}},
      {"words of no character alone against the rest are damage, not a second encoding",
       dataFileOf({line(1, zhangU, nanU), line(2, liU, nvU), line(3, "\x84\x31\xA5\x30", "M")}),
       kUtf8,
       kUtf8,
       kUtf8,
       {line(1, zhangU, nanU), line(2, liU, nvU), line(3, "\x84\x31\xA5\x30", "M")}},
      {"and words both encodings read are then left as they are",
       dataFileOf({line(1, zhangU, nanU), line(2, liU, nvU), line(3, "\x84\x31\xA5\x30", "Zo\xC3\xAB")}),
       kUtf8,
       kUtf8,
       kUtf8,
       {line(1, zhangU, nanU), line(2, liU, nvU), line(3, "\x84\x31\xA5\x30", "Zo\xC3\xAB")}},
      {"mixed: converted words too long for their fields are cut at a whole character",
       dataFileOf({line(1, zhangU, nanU), line(2, liU, nvU), ann, "3 " + times(zhongG, 40),
                   times(nanG, 5) + " 1 2 3 6"}),
       kUtf8,
       kUtf8,
       kUtf8,
       {line(1, zhangU, nanU), line(2, liU, nvU), ann, line(3, times(zhongU, 33), times(nanU, 3))},
       {mixed(2, kUtf8), cut(4, kName, times(zhongU, 33)), cut(5, kSex, times(nanU, 3)), kBackedUp}},
      {"mixed: converted into GB, ß takes four bytes and the words are cut",
       dataFileOf({line(1, zhangG, nanG), line(2, liG, nvG),
                   line(3, zhongU + times(esszettU, 25), zhongU + times(esszettU, 3))}),
       kUtf8,
       kUtf8,
       kGb18030,
       {line(1, zhangG, nanG), line(2, liG, nvG),
        line(3, zhongG + times(esszettG, 24), zhongG + times(esszettG, 2))},
       {mixed(2, kGb18030), cut(3, kName, zhongG + times(esszettG, 24)),
        cut(3, kSex, zhongG + times(esszettG, 2)), kBackedUp}},
      // Words that both readings read, weighed: 叶平 and 女 in GBK are valid
      // UTF-8 (Ҷƽ, Ů), "José" and "Müller" in UTF-8 have the form of GB text.
      {"叶平/女 in GBK, GBK console",
       dataFileOf({line(1, yepingG, nvG)}),
       kGbk,
       kGbk,
       kGbk,
       {line(1, yepingG, nvG)}},
      {"叶平/女 in GBK, GB18030 console",
       dataFileOf({line(1, yepingG, nvG)}),
       kGb18030,
       kGb18030,
       kGb18030,
       {line(1, yepingG, nvG)}},
      {"叶平/女 in GBK, UTF-8 console",
       dataFileOf({line(1, yepingG, nvG)}),
       kUtf8,
       kUtf8,
       kGb18030,
       {line(1, yepingG, nvG)}},
      {"叶平 in GBK with a sex of ASCII, UTF-8 console",
       dataFileOf({line(1, yepingG, "F")}),
       kUtf8,
       kUtf8,
       kGb18030,
       {line(1, yepingG, "F")}},
      {"叶平/女 in UTF-8, UTF-8 console",
       dataFileOf({line(1, yepingU, nvU)}),
       kUtf8,
       kUtf8,
       kUtf8,
       {line(1, yepingU, nvU)}},
      {"叶平/女 in UTF-8, GBK console",
       dataFileOf({line(1, yepingU, nvU)}),
       kGbk,
       kGbk,
       kUtf8,
       {line(1, yepingU, nvU)}},
      {"叶平/女 in UTF-8, GB18030 console",
       dataFileOf({line(1, yepingU, nvU)}),
       kGb18030,
       kGb18030,
       kUtf8,
       {line(1, yepingU, nvU)}},
      // "A" and D8 A7 weigh as much as Latin beside Arabic (Aا) as beside a
      // hanzi (A丕): the encoding set decides, which the console sets for a
      // new file (its own on Linux, GBK on Windows).
      {"even evidence, UTF-8 set",
       dataFileOf({line(1, "A\xD8\xA7", "F")}),
       kUtf8,
       kUtf8,
       kUtf8,
       {line(1, "A\xD8\xA7", "F")}},
      {"even evidence, GBK set at a UTF-8 console, as on Windows",
       dataFileOf({line(1, "A\xD8\xA7", "F")}),
       kUtf8,
       kGbk,
       kGb18030,
       {line(1, "A\xD8\xA7", "F")}},
      {"even evidence, GBK console",
       dataFileOf({line(1, "A\xD8\xA7", "F")}),
       kGbk,
       kGbk,
       kGbk,
       {line(1, "A\xD8\xA7", "F")}},
      {"a GBK word whose trail byte is ASCII (丂 is 81 40), UTF-8 console",
       dataFileOf({line(1, "\x81\x40\xC6\xBD", nvG), line(2, "\x81\x41\xC6\xBD", "F")}),
       kUtf8,
       kUtf8,
       kGb18030,
       {line(1, "\x81\x40\xC6\xBD", nvG), line(2, "\x81\x41\xC6\xBD", "F")}},
      {"UTF-8 file of accented Latin names alone, GBK console",
       dataFileOf({line(1, jose, "M"), line(2, "Zo\xC3\xAB", "F")}),
       kGbk,
       kGbk,
       kUtf8,
       {line(1, jose, "M"), line(2, "Zo\xC3\xAB", "F")}},
      {"mixed, most words UTF-8: José and Müller stay, the GBK record is converted",
       dataFileOf({line(1, jose, nanU), line(2, mueller, "F"), line(3, liG, nvG)}),
       kUtf8,
       kUtf8,
       kUtf8,
       {line(1, jose, nanU), line(2, mueller, "F"), line(3, liU, nvU)},
       {mixed(2, kUtf8), kBackedUp}},
      {"mixed, most words GB: José is converted as UTF-8, to GB2312's é",
       dataFileOf({line(1, zhangG, nanG), line(2, liG, nvG), line(3, jose, nanU)}),
       kUtf8,
       kUtf8,
       kGb18030,
       {line(1, zhangG, nanG), line(2, liG, nvG), line(3, "Jos\xA8\xA6", nanG)},
       {mixed(2, kGb18030), kBackedUp}},
      // UTF-8 cannot read 张三/男 in GBK, nor GB read "José" and "Müller" as
      // names ("Jos茅", "M眉ller"): the file is mixed, two words each way,
      // and the tie goes to the encoding set.
      {"mixed: Latin UTF-8 names beside a GBK record that UTF-8 cannot read",
       dataFileOf({line(1, mueller, "F"), line(2, jose, "M"), line(3, zhangG, nanG)}),
       kUtf8,
       kUtf8,
       kUtf8,
       {line(1, mueller, "F"), line(2, jose, "M"), line(3, zhangU, nanU)},
       {mixed(2, kUtf8), kBackedUp}},
      {"mixed, GB set: the Latin UTF-8 names are converted to GB2312's letters",
       dataFileOf({line(1, mueller, "F"), line(2, jose, "M"), line(3, zhangG, nanG)}),
       kGbk,
       kGbk,
       kGbk,
       {line(1, "M\xA8\xB9ller", "F"), line(2, "Jos\xA8\xA6", "M"), line(3, zhangG, nanG)},
       {mixed(2, kGbk), kBackedUp}},
      // A GBK record that an earlier program added to a UTF-8 file: 叶平 and
      // 女 are valid UTF-8 (Ҷƽ, Ů), which the program might have saved
      // itself, so they are kept as they are; only weighing places them.
      {"GBK 叶平/女 beside UTF-8 words that only UTF-8 reads: a UTF-8 file, nothing converted",
       dataFileOf({line(1, zhangU, nanU), line(2, yepingG, nvG)}),
       kUtf8,
       kUtf8,
       kUtf8,
       {line(1, zhangU, nanU), line(2, yepingG, nvG)}},
      {"mixed: a converted word that grows past its field is cut and told on its own line",
       dataFileOf({line(1, zhangU, nanU), line(2, liU, nvU), line(3, times(fe51G, 30), nanG)}),
       kUtf8,
       kUtf8,
       kUtf8,
       {line(1, zhangU, nanU), line(2, liU, nvU), line(3, times(fe51U, 24), nanU)},
       {mixed(2, kUtf8), cut(3, kName, times(fe51U, 24)), kBackedUp}},
      {"over-long UTF-8 name, GBK console: cut at a whole UTF-8 character",
       dataFileOf({line(1, times(zhongU, 34), nanU)}),
       kGbk,
       kGbk,
       kUtf8,
       {line(1, times(zhongU, 33), nanU)},
       {cut(1, kName, times(zhongU, 33)), kBackedUp}},
      {"over-long GB name, UTF-8 console: cut at a whole GB18030 character",
       dataFileOf({line(1, times(zhongG, 48) + jiG, nanG)}),
       kUtf8,
       kUtf8,
       kGb18030,
       {line(1, times(zhongG, 48), nanG)},
       {cut(1, kName, times(zhongG, 48)), kBackedUp}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    std::filesystem::remove(kBackupFileName);
    state.consoleEncoding = c.console;
    state.encoding = c.preset;
    writeWholeFile(kDataFileName, c.file);

    EXPECT_EQ(load(), 1);
    EXPECT_EQ(state.encoding, c.found);
    EXPECT_EQ(recordLines(head), c.records);
    EXPECT_EQ(events.events(), c.events);
    EXPECT_FALSE(state.target.keepFile);
    const bool backedUp = !c.events.empty();
    EXPECT_EQ(readWholeFile(kBackupFileName), backedUp ? std::optional(c.file) : std::nullopt);
    // The first save writes the words as they are in memory, and only them.
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(fileBytes(kDataFileName), dataFileOf(c.records));
    freeRecords(head);
  }
}

TEST_F(DataFileTest, SavesWithTheSystemsLineEndAndLoadsItBack) {
  const std::string lines = appendRecords(head, 5000);  // several blocks of writes
  FaultyDisk crLfDisk;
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
  FaultyDisk counter;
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
            std::filesystem::remove(kDataFileName);
          }
          events.clear();
          state.seen.reset();  // the file is the test's own, not another program's

          FaultyDisk disk({{call, k, error}});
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

// A save whose new file cannot be written, and which then cannot remove it
// either, leaves that file behind: "studentInfo.txt.tmp-XXXXXX", holding
// part of the new list. The data file is as it was, the one event names the
// write that failed, and the next load and save neither read nor touch it.
TEST_F(DataFileTest, ASaveWhoseCleanUpAlsoFailsLeavesOnlyItsTemporaryFile) {
  const std::string old = ann + "\n" + bob + "\n";
  writeWholeFile(kDataFileName, old);
  const std::string text = appendRecords(head, 3000);
  FaultyDisk disk({{DiskCall::kWrite, 1, ENOSPC}, {DiskCall::kRemove, 1, EIO}});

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
  EXPECT_EQ(readFile(&loaded, systemDisk(), state), 1);
  EXPECT_EQ(recordLines(loaded), (std::vector<std::string>{ann, bob}));
  freeRecords(loaded);
  EXPECT_EQ(save(), 1);
  EXPECT_EQ(fileBytes(kDataFileName), text);
  EXPECT_EQ(fileBytes(temporary.c_str()), partial);
  EXPECT_TRUE(events.empty());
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
    FaultyDisk counter;
    ASSERT_EQ(load(counter, kBlock), 1);
    ASSERT_EQ(recordLines(head).size(), kRecords);
    freeRecords(head);
    ASSERT_GE(counter.calls(DiskCall::kRead), 4);
    std::filesystem::remove(kBackupFileName);

    for (const DiskCall call :
         {DiskCall::kOpenForRead, DiskCall::kRead, DiskCall::kClose, DiskCall::kCreateTemp, DiskCall::kWrite,
          DiskCall::kSync, DiskCall::kReplace}) {
      for (int k = 1; k <= counter.calls(call); ++k) {
        for (const int error : {EIO, EACCES, ENOSPC}) {
          SCOPED_TRACE(testing::Message() << (isDamaged ? "damaged file: " : "whole file: ") << callName(call)
                                          << " #" << k << " fails with " << error);
          ++cases;
          writeWholeFile(kDataFileName, *file);
          std::filesystem::remove(kBackupFileName);
          events.clear();

          FaultyDisk disk({{call, k, error}});
          load(disk, kBlock);
          ASSERT_TRUE(disk.fired());
          std::vector<RecordEvent> failures;
          for (const RecordEvent& event : events.events()) {
            if (event.error == error) failures.push_back(event);
          }
          const std::size_t skipEvents = isDamaged && head.next != nullptr ? 1 : 0;
          EXPECT_EQ(fileBytes(kDataFileName), *file);
          const std::size_t loaded = recordLines(head).size();
          const std::size_t eventCount = events.size();
          freeRecords(head);
          appendRecords(head, 2);  // a change made after the load
          events.clear();

          if (disk.firedOnReadClose()) {
            // Nothing was lost: the load is whole and saving works.
            EXPECT_EQ(failures, std::vector<RecordEvent>{});
            EXPECT_EQ(loaded, kRecords);
            EXPECT_FALSE(state.target.keepFile);
            EXPECT_EQ(save(), 1);
          } else {
            ASSERT_EQ(failures.size(), 1U) << "events: " << eventCount;
            EXPECT_EQ(eventCount, failures.size() + skipEvents);
            EXPECT_TRUE(failures[0].kind == EventKind::kCannotRead ||
                        failures[0].kind == EventKind::kReadIncomplete ||
                        failures[0].kind == EventKind::kBackupFailed)
                << failures[0];
            EXPECT_LE(loaded, kRecords);
            EXPECT_TRUE(state.target.keepFile);
            EXPECT_EQ(save(), 0);
            EXPECT_EQ(events.events(), std::vector<RecordEvent>{kSaveRefused});
            EXPECT_EQ(fileBytes(kDataFileName), *file);
          }
          std::vector<std::string> left = directoryEntries();
          std::erase(left, std::string(kBackupFileName));
          EXPECT_EQ(left, kJustTheFile) << "a temporary file was left";
          if (std::filesystem::exists(kBackupFileName)) {
            EXPECT_EQ(fileBytes(kBackupFileName), *file);
          }
          freeRecords(head);

          // The next good load lifts any refusal, and a save writes everything.
          writeWholeFile(kDataFileName, whole);
          ASSERT_EQ(load(), 1);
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

// A folder or a FIFO that takes the data file's place during a run is left
// as it is: nothing is renamed over it, and the one event names it.
TEST_F(DataFileTest, SaveOverAFolderOrAFifoFailsCleanly) {
  const struct {
    const char* what;
    std::function<void()> make;
    int error;
  } cases[] = {
      {"a folder",
       [] {
         std::filesystem::create_directory(kDataFileName);
         writeWholeFile(std::string(kDataFileName) + "/inside", "keep");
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
      EXPECT_EQ(fileBytes((std::string(kDataFileName) + "/inside").c_str()), "keep");
    }
    EXPECT_EQ(directoryEntries(), kJustTheFile);
    freeRecords(records);
  }
}

// A save in a directory the program may not write to, of a file it may not
// write either. Root may write anywhere, so a root test run drops to an
// ordinary user in the child.
TEST_F(DataFileTest, SaveInAReadOnlyDirectoryFailsCleanly) {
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

TEST_F(DataFileTest, SavePastTheFileSizeLimitFailsCleanly) {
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

    FaultyDisk failing({{DiskCall::kWrite, 1, ENOSPC}});
    EXPECT_EQ(save(failing), 0);
    EXPECT_EQ(events.events(), std::vector<RecordEvent>{full});
    events.clear();

    FaultyDisk retry(c.retryFaults);
    EXPECT_EQ(retryFailedSave(&head, retry, state), c.saved);
    EXPECT_EQ(events.events(), c.retryEvents);
    EXPECT_EQ(state.ledger.unsavedChanges, c.saved == 1 ? 0 : 1);
    EXPECT_EQ(fileBytes(kDataFileName), c.saved == 1 ? text : ann + "\n");
    EXPECT_EQ(directoryEntries(), kJustTheFile);
    // Once tried, or once saved, there is nothing left to try.
    if (c.saved == 1) {
      FaultyDisk untouched;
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

    FaultyDisk disk;
    EXPECT_EQ(retryFailedSave(&head, disk, state), 0);
    EXPECT_TRUE(disk.history().empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(state.ledger.unsavedChanges, refused ? 1 : 0);
    EXPECT_EQ(fileBytes(kDataFileName), refused ? old : dataFileOf(recordLines(head)));
    freeRecords(head);
  }
}

TEST_F(DataFileTest, SaveKeepsTheOldFilesPermissions) {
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

// A file that exists but cannot be read whole may hold records that are not
// in memory: saves are refused until the next load.
TEST_F(DataFileTest, AFileThatCannotBeReadIsNeverOverwritten) {
  const std::string old = ann + "\n" + bob + "\n";
  const struct {
    const char* name;
    DiskCall call;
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
    FaultyDisk disk({{c.call, c.k, c.error}});
    load(disk);
    EXPECT_TRUE(disk.fired());
    const RecordEvent failed{.kind = c.kind, .error = c.error};
    EXPECT_EQ(events.events(), std::vector<RecordEvent>{failed});
    freeRecords(head);

    appendRecords(head, 1);
    events.clear();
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

TEST_F(DataFileTest, ADirectoryInPlaceOfTheFileStopsEverySave) {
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

TEST_F(DataFileTest, NoBackupMeansNoSave) {
  const std::string damaged = ann + "\n2 Bob M x 2 3 6\n";
  writeWholeFile(kDataFileName, damaged);
  FaultyDisk disk({{DiskCall::kCreateTemp, 1, ENOSPC}});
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

}  // namespace

// ---- Saving in place: a file that a new one renamed over it would change. ----

// A disk on which the data file has a second name, so that saves write it in
// place, and whose calls fail as `faults` say.
FaultyDisk linkedDisk(std::vector<FaultyDisk::Fault> faults = {}) {
  FaultyDisk disk(std::move(faults));
  disk.setFacts(kDataFileName, [](FileFacts& facts) { facts.links = 2; });
  return disk;
}

// What the next start makes of the data file: the list `old` or `now` with
// nothing said, or a report of NUL bytes at its end and a backup of it.
void expectOldNewOrReported(const std::string& old, const std::string& now) {
  const std::string file = fileBytes(kDataFileName);
  EventLog log;
  RecordState next{.events = log.sink()};
  Node loaded{};
  EXPECT_EQ(readFile(&loaded, systemDisk(), next), 1);
  const std::string list = dataFileOf(recordLines(loaded));
  freeRecords(loaded);
  if (log.empty()) {
    EXPECT_TRUE(list == old || list == now) << "a list that was never saved loads in silence";
    return;
  }
  ASSERT_GE(log.size(), 2U);
  EXPECT_EQ(log[log.size() - 2].kind, EventKind::kNulBytesAtEnd) << log[log.size() - 2];
  EXPECT_EQ(log[log.size() - 1], kBackedUp);
  EXPECT_EQ(fileBytes(kBackupFileName), file);
  std::filesystem::remove(kBackupFileName);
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

      FaultyDisk disk = linkedDisk(c.faults);
      EXPECT_EQ(save(disk), 0);
      EXPECT_TRUE(disk.fired());
      const RecordEvent failed{.kind = c.kind, .step = c.step, .error = c.faults.front().error};
      EXPECT_EQ(events.events(), (std::vector<RecordEvent>{told, failed}));
      EXPECT_EQ(fileBytes(kDataFileName), c.holds(old, big));
      EXPECT_EQ(directoryEntries(), kJustTheFile);
      EXPECT_EQ(dataFileOf(recordLines(head)), big);  // the list is untouched
      expectOldNewOrReported(old, big);

      // The next save puts it right, and says nothing more.
      events.clear();
      FaultyDisk again = linkedDisk();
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
    FaultyDisk disk = c.inPlace ? linkedDisk() : FaultyDisk();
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

// A UTF-16 file's own edge cases: a file without a line end, or without a
// record, keeps its mark and takes the disk's line end; what is no UTF-16
// character is damage, skipped and reported where it is, and the file backed up.
TEST_F(DataFileTest, AUtf16FilesDamageIsSkippedAndReported) {
  using namespace std::string_literals;
  const std::string le = "\xFF\xFE";
  const auto units = [](const std::string& text) { return byIconv("UTF-16LE", "UTF-8", text).value(); };
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> records;
    std::vector<RecordEvent> events;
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
    std::filesystem::remove(kBackupFileName);
    state = RecordState{.events = events.sink()};
    ASSERT_TRUE(writeWholeFile(kDataFileName, c.file));
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(recordLines(head), c.records);
    EXPECT_EQ(events.events(), c.events);
    if (!c.events.empty()) {
      EXPECT_EQ(fileBytes(kBackupFileName), c.file);
    }
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(fileBytes(kDataFileName), c.saved);
  }
}

TEST_F(DataFileTest, AFileChangedBehindTheProgramsBackIsCopiedFirstOrNotOverwritten) {
  writeWholeFile(kDataFileName, ann + "\n");
  ASSERT_EQ(load(), 1);
  writeWholeFile(kDataFileName, "7 Zed M 1 1 1 3 and more, so that its size differs\n");
  const std::string other = fileBytes(kDataFileName);

  // The copy cannot be made: nothing is written, the list stays, and the
  // next save tries again.
  FaultyDisk failing({{DiskCall::kCreateNew, 1, ENOSPC}});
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
  FaultyDisk counter;
  ASSERT_EQ(save(counter), 1);
  ASSERT_EQ(events.size(), 1U);
  ASSERT_EQ(events[0].kind, EventKind::kKeptOtherVersion);
  const std::vector<CopyCall> calls = callsOfTheCopy(counter);
  ASSERT_EQ(calls.size(), 4U);

  for (const CopyCall& c : calls) {
    for (const int error : {EIO, ENOSPC}) {
      SCOPED_TRACE(testing::Message() << callName(c.call) << " #" << c.k << " fails with " << error);
      for (const std::string& name : directoryEntries()) {
        if (name != kDataFileName) std::filesystem::remove(name);
      }
      prepare();
      FaultyDisk disk({{c.call, c.k, error}});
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
    for (const std::string& name : directoryEntries()) std::filesystem::remove(name);
    writeWholeFile(kDataFileName, damaged);
    writeWholeFile(kBackupFileName, earlier);
    events.clear();
  };
  prepare();
  FaultyDisk counter;
  ASSERT_EQ(load(counter), 1);
  ASSERT_EQ(events.size(), 3U);
  const std::vector<CopyCall> calls = callsOfTheCopy(counter);
  ASSERT_EQ(calls.size(), 4U);

  for (const CopyCall& c : calls) {
    SCOPED_TRACE(testing::Message() << callName(c.call) << " #" << c.k << " fails");
    prepare();
    FaultyDisk disk({{c.call, c.k, EIO}});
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

// What another program may do to the file between two saves of this run.
// Only a change of its content is one: a touch, or the same text written
// again, in place or as a new file, is not, and makes no copy.
TEST_F(DataFileTest, AChangeBehindTheProgramsBackIsJudgedByItsContent) {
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

// An edit of the same size that leaves the file's facts as they were, time
// included: caught where the time cannot show it (times of whole seconds,
// or an edit within a tick of the save), by reading the file again; a file
// whose time is well past its last change is not read again.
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
    bool caught;
  } cases[] = {
      {"whole seconds", [] { return std::int64_t{1700000000} * kSecond; }, true},
      {"within a tick of the save", clockNow, true},
      {"long after its last change", [&] { return clockNow() - 60 * kSecond; }, false},
  };
  const std::string saved = dataFileOf({ann, bob});
  const std::string edited = dataFileOf({ann, "2 Bob M 1 2 3 7"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freeRecords(head);
    for (const std::string& name : directoryEntries()) std::filesystem::remove(name);
    state = RecordState{.events = events.sink()};
    writeWholeFile(kDataFileName, ann + "\n");
    FaultyDisk disk;
    std::int64_t time = 0;
    disk.setFacts(kDataFileName, [&time](FileFacts& facts) { facts.modified = time; });
    ASSERT_EQ(load(disk), 1);
    head.next->next = new Node(nodeOf({2, "Bob", "M", 1, 2, 3, 6}));
    time = c.time();
    ASSERT_EQ(save(disk), 1);
    events.clear();

    writeWholeFile(kDataFileName, edited);  // the same file, the same size, the same time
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
