// Unit tests of the data file's load, on a disk in memory: every layout of
// whitespace, damaged records and the backup of their file, the file's
// encoding found from its words, UTF-16 damage, and the refusal to save over
// a file that could not be read whole.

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

TEST_F(DataFileTest, MissingFileLoadsNothingAndSaysNothing) {
  EXPECT_EQ(load(), 0);
  EXPECT_EQ(head.next, nullptr);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(state.keepDataFile);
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
    using ForwardingDisk::ForwardingDisk;
    int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) override {
      return next_.read(handle, buffer, std::min<std::size_t>(capacity, 1), got);
    }
  } trickle{files};
  for (const auto& c : cases) {
    for (Disk* disk : {static_cast<Disk*>(&files), static_cast<Disk*>(&trickle)}) {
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
    files.remove(kBackupFileName);
    writeWholeFile(kDataFileName, c.file);

    EXPECT_EQ(load(), 1);
    EXPECT_EQ(recordLines(head), c.records);
    std::vector<RecordEvent> expected = c.events;
    expected.push_back(kBackedUp);
    EXPECT_EQ(events.events(), expected);
    EXPECT_FALSE(state.keepDataFile);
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
    files.remove(kBackupFileName);
    state.consoleEncoding = c.console;
    state.encoding = c.preset;
    writeWholeFile(kDataFileName, c.file);

    EXPECT_EQ(load(), 1);
    EXPECT_EQ(state.encoding, c.found);
    EXPECT_EQ(recordLines(head), c.records);
    EXPECT_EQ(events.events(), c.events);
    EXPECT_FALSE(state.keepDataFile);
    const bool backedUp = !c.events.empty();
    EXPECT_EQ(readWholeFile(kBackupFileName), backedUp ? std::optional(c.file) : std::nullopt);
    // The first save writes the words as they are in memory, and only them.
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(fileBytes(kDataFileName), dataFileOf(c.records));
    freeRecords(head);
  }
}

// Every call of a load, whole or damaged (which also writes the backup),
// fails in turn. A failure that could hide records from memory, or leave
// the skipped text without a copy, is reported once and stops every save
// until a good load, so the file is never overwritten; the only call that
// may fail unnoticed is the close of a file already read to its end.
TEST_F(DataFileTest, EveryFailingStepOfALoadKeepsTheFileAndSavesNothingOverIt) {
  Node scratch{};
  const std::string whole = appendRecords(scratch, 6000);  // several blocks of reads
  freeRecords(scratch);
  const std::string damaged = "1 Ann F x 85 77 252\n" + whole;  // the first record is skipped
  int cases = 0;
  for (const std::string* file : {&whole, &damaged}) {
    const bool isDamaged = file == &damaged;
    writeWholeFile(kDataFileName, *file);
    FaultyDisk counter(files);
    ASSERT_EQ(load(counter), 1);
    ASSERT_EQ(recordLines(head).size(), 6000U);
    freeRecords(head);
    ASSERT_GE(counter.calls(DiskCall::kRead), 2);
    files.remove(kBackupFileName);

    for (const DiskCall call :
         {DiskCall::kOpenForRead, DiskCall::kRead, DiskCall::kClose, DiskCall::kCreateTemp, DiskCall::kWrite,
          DiskCall::kSync, DiskCall::kReplace}) {
      for (int k = 1; k <= counter.calls(call); ++k) {
        for (const int error : {EIO, EACCES, ENOSPC}) {
          SCOPED_TRACE(testing::Message() << (isDamaged ? "damaged file: " : "whole file: ") << callName(call)
                                          << " #" << k << " fails with " << error);
          ++cases;
          writeWholeFile(kDataFileName, *file);
          files.remove(kBackupFileName);
          events.clear();

          FaultyDisk disk(files, {{call, k, error}});
          load(disk);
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
            EXPECT_EQ(loaded, 6000U);
            EXPECT_FALSE(state.keepDataFile);
            EXPECT_EQ(save(), 1);
          } else {
            ASSERT_EQ(failures.size(), 1U) << "events: " << eventCount;
            EXPECT_EQ(eventCount, failures.size() + skipEvents);
            EXPECT_TRUE(failures[0].kind == EventKind::kCannotRead ||
                        failures[0].kind == EventKind::kReadIncomplete ||
                        failures[0].kind == EventKind::kBackupFailed)
                << failures[0];
            EXPECT_LE(loaded, 6000U);
            EXPECT_TRUE(state.keepDataFile);
            EXPECT_EQ(save(), 0);
            EXPECT_EQ(events.events(), std::vector<RecordEvent>{kSaveRefused});
            EXPECT_EQ(fileBytes(kDataFileName), *file);
          }
          std::vector<std::string> left = directoryEntries();
          std::erase(left, std::string(kBackupFileName));
          EXPECT_EQ(left, kJustTheFile) << "a temporary file was left";
          if (files.file(kBackupFileName)) {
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
    FaultyDisk disk(files, {{c.call, c.k, c.error}});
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
    files.remove(kBackupFileName);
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

}  // namespace
