// Unit tests of the encoding a load of the data file finds from its words,
// whatever the console's, on a disk in memory: a table of files and
// consoles, and a file that mixes two encodings made one and backed up.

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
    EXPECT_FALSE(state.target.keepFile);
    const bool backedUp = !c.events.empty();
    EXPECT_EQ(readWholeFile(kBackupFileName), backedUp ? std::optional(c.file) : std::nullopt);
    // The first save writes the words as they are in memory, and only them.
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(fileBytes(kDataFileName), dataFileOf(c.records));
    freeRecords(head);
  }
}

}  // namespace
