// End-to-end tests: the built program, run with piped input in a fresh
// directory; the exact standard output, the exit status and the data file
// afterwards are compared. Every expected text is written out here, so a
// wrong text in the program shows.
#include <fcntl.h>
#include <locale.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/menu.h"
#include "name_corpus.h"
#include "program_runner.h"
#include "records/encoding_guess.h"
#include "screen_texts.h"
#include "toolkit.h"

namespace {

// ---- The program's texts, as they must appear on standard output. ----

std::string repeat(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// The menu's last line alone, as it is printed again after a bad answer.
std::string choose() { return "**请输入对应数字(0-5)***\n"; }
std::string farewell() { return "欢迎下次使用~\n"; }
std::string badNumber() { return "输入无效：这里需要一个整数，请重新输入。\n"; }
std::string cutTo(std::string_view kept) { return "输入过长，已截断为：" + std::string(kept) + "\n"; }
std::string notFound() { return "查无此人！"; }
// The last line on standard error when `count` changes are not in the data file.
std::string unsaved(int count) {
  return "本次运行有 " + std::to_string(count) +
         " 处修改没有保存到 studentInfo.txt，程序结束后这些修改就丢失了。\n";
}

// The record table.
// A record's row and the rule under it.
std::string row(std::int64_t id, std::string_view name, std::string_view sex, std::int64_t chinese,
                std::int64_t math, std::int64_t english, std::int64_t total) {
  return tableRow({id, std::string(name), std::string(sex), chinese, math, english, total}) + rule();
}

// The add screen.
std::string addTitle() { return "请输入新增学生相关信息\n"; }
std::string askId() { return "学号:"; }
std::string askName() { return "姓名："; }
std::string askSex() { return "性别:"; }
std::string askChinese() { return "语文:"; }
std::string askMath() { return "数学:"; }
std::string askEnglish() { return "英语:"; }
std::string add() {
  return addTitle() + askId() + askName() + askSex() + askChinese() + askMath() + askEnglish();
}

// The search screen, up to its mode prompt, and its two second prompts.
std::string search() { return "按学号查询----- 1\n按姓名查询----- 2\n请输入查询方式："; }
std::string searchId() { return "请输入要查询的学号："; }
std::string searchName() { return "请输入要查询的姓名："; }

// The modify and delete screens.
std::string find() { return "请输入要查找的学生学号"; }
// One pass of the modify dialogue up to its field prompt, showing `shown`.
std::string modifyPass(const std::string& shown) {
  return head() + shown +
         "修改姓名---- 1\n修改性别---- 2\n修改语文---- 3\n修改数学---- 4\n修改英语---- 5\n"
         "请输入要修改的信息: ";
}
std::string newName() { return "请输入姓名："; }
std::string newSex() { return "请输入性别："; }
std::string newChinese() { return "请输入语文："; }
std::string newMath() { return "请输入数学："; }
std::string newEnglish() { return "请输入英语："; }
std::string more() { return "是否继续修改学生信息?（y-1 / n-0）\n"; }

// ---- Records used by several cases. ----

const std::string kAliceLine = "1001 Alice F 90 85 77 252\n";
const std::string kBobLine = "1002 Bob M 60 70 80 210\n";
std::string alice() { return row(1001, "Alice", "F", 90, 85, 77, 252); }
std::string bob() { return row(1002, "Bob", "M", 60, 70, 80, 210); }
// A Chinese name and sex, two bytes each a character in GBK and three in UTF-8.
const std::string kYePingLine = "1003 叶平 女 88 92 75 255\n";
std::string yePing() { return row(1003, "叶平", "女", 88, 92, 75, 255); }
// A stored total that is not the sum of the scores.
const std::string kAliceWrongTotal = "1001 Alice F 90 85 77 999\n";
// Alice and Bob on CR lines after a byte-order mark, then a Ctrl+Z: an
// old editor's file (the mark has no GBK form, so UTF-8 only).
const std::string kMarkedCrFile =
    "\xEF\xBB\xBF"
    "1001 Alice F 90 85 77 252\r1002 Bob M 60 70 80 210\r\x1A";
// Two records numbered 7.
const std::string kSevens = "7 First F 1 2 3 6\n7 Second M 4 5 6 15\n";
std::string first() { return row(7, "First", "F", 1, 2, 3, 6); }
std::string second() { return row(7, "Second", "M", 4, 5, 6, 15); }

// Names of 103, 97 and 99 bytes: an ASCII letter and Chinese characters of
// three bytes each, and 33 Chinese characters.
const std::string kLongName = "a" + repeat("张", 34);
const std::string kLongNameKept = "a" + repeat("张", 32);
const std::string kFullName = repeat("张", 33);

// In GBK, where each Chinese character takes two bytes: names of 100 and 99
// bytes, and sexes of 12 and 11 bytes (a field keeps 99 and 11).
const std::string kGbkLongName = repeat("张", 50);
const std::string kGbkLongNameKept = repeat("张", 49);
const std::string kGbkFullName = "a" + repeat("张", 49);
const std::string kGbkLongSex = repeat("男", 6);
const std::string kGbkLongSexKept = repeat("男", 5);
const std::string kGbkFullSex = "x" + repeat("男", 5);

const std::optional<std::string> kNoFile;

// Records of every width a field can take: names of 1 to 99 ASCII bytes, of
// one Chinese character and of 33 (99 bytes in UTF-8), sexes of 1 to 11
// bytes, and numbers at both ends of every count of digits and of 32 bits:
// as the data file's lines and as the table's rows.
struct EveryWidth {
  std::string lines;
  std::string rows;
};
EveryWidth everyWidth() {
  static constexpr std::int64_t kNumbers[] = {
      0,      9,      10,      99,      100,      999,       1000,       9999,        10000,      99999,
      100000, 999999, 1000000, 9999999, 10000000, 99999999,  100000000,  999999999,   1000000000, 2147483647,
      -1,     -9,     -10,     -999,    -1000,    -99999999, -100000000, -2147483647, -2147483648};
  constexpr std::size_t kCount = std::size(kNumbers);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  auto text = [&](std::size_t length, std::size_t from) {
    std::string word;
    for (std::size_t i = 0; i < length; ++i) word += letters[(from + i) % letters.size()];
    return word;
  };
  EveryWidth all;
  auto record = [&](std::size_t at, const std::string& name, const std::string& sex) {
    // The scores and a stored total, which need not be their sum.
    std::int64_t n[4];
    for (std::size_t k = 0; k < 4; ++k) n[k] = kNumbers[(at * 4 + k) % kCount];
    const std::int64_t id = kNumbers[(at * 7) % kCount];
    all.lines += std::to_string(id) + " " + name + " " + sex;
    for (const std::int64_t value : n) all.lines += " " + std::to_string(value);
    all.lines += "\n";
    all.rows += row(id, name, sex, n[0], n[1], n[2], n[3]);
  };
  for (std::size_t length = 1; length <= 99; ++length)
    record(length, text(length, length), text((length - 1) % 11 + 1, 7 * length));
  record(100, "张", "男");
  record(101, kFullName, "男男男");
  return all;
}

// ---- The dialogues. ----

// What is typed, with each "{add}", "{delete}", "{modify}", "{search}",
// "{list}" and "{quit}" replaced by the number of that menu entry.
std::string keys(const std::string& pattern) {
  static const std::pair<std::string_view, MenuItem> kEntries[] = {
      {"{add}", MenuItem::kAdd},       {"{delete}", MenuItem::kDelete}, {"{modify}", MenuItem::kModify},
      {"{search}", MenuItem::kSearch}, {"{list}", MenuItem::kList},     {"{quit}", MenuItem::kQuit}};
  std::string typed;
  std::size_t at = 0;
  while (at < pattern.size()) {
    bool replaced = false;
    for (const auto& [name, item] : kEntries) {
      if (std::string_view(pattern).substr(at).starts_with(name)) {
        typed += std::to_string(menuNumber(item));
        at += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) typed += pattern[at++];
  }
  return typed;
}

// The encodings a dialogue holds in. Words are cut by their length in bytes,
// which differs between UTF-8 and GBK, so a dialogue that cuts a word is
// written for one of them.
enum Encodings { kBoth, kUtf8Only, kGbkOnly };

// A dialogue, written in UTF-8 with "\n" line ends; the other modes convert
// it to what their users type and their program shows.
struct Case {
  const char* name;
  std::optional<std::string> fileBefore;  // "studentInfo.txt" before the run, or none
  std::string input;
  std::string out;                       // standard output, exactly
  std::optional<std::string> fileAfter;  // "studentInfo.txt" afterwards, or none
  Encodings encodings = kBoth;
  std::optional<std::string> deletedAfter = kNoFile;  // "studentInfo.txt.deleted" afterwards, or none
};

std::vector<Case> dialogues() {
  return {
      // Menu loop.
      {"ZeroAtMenuSaysFarewellAndEnds", kAliceLine, keys("{quit}\n{list}\n0\n"), menu() + farewell(),
       kAliceLine},
      {"SelectionSevenDoesNothing", kNoFile, "7 0", menu() + cont(), kNoFile},
      {"NegativeSelectionDoesNothingAndNonZeroAnswerContinues", kNoFile, "-1 2 7 0",
       menu() + cont() + menu() + cont(), kNoFile},
      {"TypedAheadListThenStop", kNoFile, keys("{list} 0"), menu() + head() + cont(), kNoFile},
      {"EndOfInputAtMenu", kNoFile, "", menu(), kNoFile},
      {"EndOfInputAtContinuePrompt", kNoFile, "7\n", menu() + cont(), kNoFile},
      {"WordAtMenuIsAskedAgain", kNoFile, keys("abc 5\n{list} 0"),
       menu() + badNumber() + choose() + head() + cont(), kNoFile},
      {"WordAtMenuOnACrLineIsAskedAgain", kNoFile, keys("abc 5\r{list}\r0"),
       menu() + badNumber() + choose() + head() + cont(), kNoFile},
      {"WordAtContinuePromptIsAskedAgain", kNoFile, "7 yes 1\n0", menu() + cont() + badNumber() + cont(),
       kNoFile},
      {"WordThenEndOfInputEndsQuietly", kNoFile, "abc", menu(), kNoFile},
      {"WordOnLastLineAsksOnceMore", kNoFile, "abc\n", menu() + badNumber() + choose(), kNoFile},

      // Listing and loading.
      {"ListShowsFileOrderAndStoredTotal", kAliceWrongTotal + kBobLine, keys("{list} 0"),
       menu() + head() + row(1001, "Alice", "F", 90, 85, 77, 999) + bob() + cont(),
       kAliceWrongTotal + kBobLine},
      {"LoadsCrLinesAndDropsAByteOrderMarkAndAFinalCtrlZ", kMarkedCrFile, keys("{list} 0"),
       menu() + head() + alice() + bob() + cont(), kMarkedCrFile, kUtf8Only},
      {"EveryFieldWidthIsListedAndSavedWhole", everyWidth().lines, keys("{add} 5 New M 1 2 3 1 {list} 0"),
       menu() + add() + cont() + menu() + head() + row(5, "New", "M", 1, 2, 3, 6) + everyWidth().rows +
           cont(),
       "5 New M 1 2 3 6\n" + everyWidth().lines},
      {"LoadsCrLfBlankLinesAndSpreadRecords",
       "1001 Alice F 90 85 77 252\r\n\r\n\r\n1002\r\nBob M\r\n60 70 80\r\n210\r\n", "5 1 2 1001 0",
       menu() + head() + alice() + bob() + cont() + menu() + find() + head() + alice() + cont(), kBobLine,
       kBoth, kAliceLine},

      // Add screen.
      {"AddListStop", kNoFile, keys("{add} 1001 Alice F 90 85 77 1 {list} 0"),
       menu() + add() + cont() + menu() + head() + "1001|Alice\t|F\t|90\t|85\t|77\t|252\t|\n" + rule() +
           cont(),
       "1001 Alice F 90 85 77 252\n"},
      {"AddedRecordComesFirst", kBobLine, keys("{add} 1001 Alice F 90 85 77 1 {list} 0"),
       menu() + add() + cont() + menu() + head() + alice() + bob() + cont(), kAliceLine + kBobLine},
      {"AddTakesAnswersAcrossLinesAndTabs", kNoFile, keys("{add}\t1001\tAlice\n\tF\n90\t85\n77\n0\n"),
       menu() + add() + cont(), kAliceLine},
      {"NumberRunningIntoWordGivesBoth", kNoFile, keys("{add} 42abc F 1 2 3 1 {list} 0"),
       menu() + add() + cont() + menu() + head() + row(42, "abc", "F", 1, 2, 3, 6) + cont(),
       "42 abc F 1 2 3 6\n"},
      {"NegativeAndWrappingTotals", kNoFile,
       keys("{add} 1 Up F 2147483647 1 0 1 {add} 2 Down M -2147483648 -1 0 1 {add} 3 Neg F -10 -20 5 1 "
            "{list} 0"),
       menu() + add() + cont() + menu() + add() + cont() + menu() + add() + cont() + menu() + head() +
           row(3, "Neg", "F", -10, -20, 5, -25) + row(2, "Down", "M", -2147483648, -1, 0, 2147483647) +
           row(1, "Up", "F", 2147483647, 1, 0, -2147483648) + cont(),
       "3 Neg F -10 -20 5 -25\n2 Down M -2147483648 -1 0 2147483647\n1 Up F 2147483647 1 0 -2147483648\n"},
      {"WordsAtAddPromptsAreAskedAgain", kNoFile, keys("{add} abc\n1001 Alice F 90 x 85\n85 77 0"),
       menu() + addTitle() + askId() + badNumber() + askId() + askName() + askSex() + askChinese() +
           askMath() + badNumber() + askMath() + askEnglish() + cont(),
       kAliceLine},
      {"NumbersOutside32BitsAreAskedAgain", kNoFile,
       keys("{add} 2147483648\n-2147483649 Z\n-2147483648 Min F 1 2 3 0"),
       menu() + addTitle() + askId() + badNumber() + askId() + badNumber() + askId() + askName() + askSex() +
           askChinese() + askMath() + askEnglish() + cont(),
       "-2147483648 Min F 1 2 3 6\n"},
      {"EndOfInputMidAddInsertsNothing", kNoFile, keys("{add} 1001 Alice F 90"),
       menu() + addTitle() + askId() + askName() + askSex() + askChinese() + askMath(), kNoFile},
      {"OverLongNameIsCutAtWholeCharacter", kNoFile, keys("{add} 1 " + kLongName + " F 1 2 3 1 {list} 0"),
       menu() + addTitle() + askId() + askName() + cutTo(kLongNameKept) + askSex() + askChinese() +
           askMath() + askEnglish() + cont() + menu() + head() + row(1, kLongNameKept, "F", 1, 2, 3, 6) +
           cont(),
       "1 " + kLongNameKept + " F 1 2 3 6\n", kUtf8Only},
      {"OverLongSexIsCutAtWholeCharacter", kNoFile, keys("{add} 1 Li x男男男男 1 2 3 1 {list} 0"),
       menu() + addTitle() + askId() + askName() + askSex() + cutTo("x男男男") + askChinese() + askMath() +
           askEnglish() + cont() + menu() + head() + row(1, "Li", "x男男男", 1, 2, 3, 6) + cont(),
       "1 Li x男男男 1 2 3 6\n", kUtf8Only},
      {"WordsThatJustFitAreKept", kNoFile, keys("{add} 1 " + kFullName + " 男男男ab 1 2 3 1 {list} 0"),
       menu() + add() + cont() + menu() + head() + row(1, kFullName, "男男男ab", 1, 2, 3, 6) + cont(),
       "1 " + kFullName + " 男男男ab 1 2 3 6\n"},

      {"GbkOverLongWordsAreCutAtWholeCharacter", kNoFile,
       keys("{add} 1 " + kGbkLongName + " " + kGbkLongSex + " 1 2 3 1 {list} 0"),
       menu() + addTitle() + askId() + askName() + cutTo(kGbkLongNameKept) + askSex() +
           cutTo(kGbkLongSexKept) + askChinese() + askMath() + askEnglish() + cont() + menu() + head() +
           row(1, kGbkLongNameKept, kGbkLongSexKept, 1, 2, 3, 6) + cont(),
       "1 " + kGbkLongNameKept + " " + kGbkLongSexKept + " 1 2 3 6\n", kGbkOnly},
      // 𠀀 (U+20000) takes four bytes in UTF-8 and in GB18030, which the GB
      // file of a GBK console holds it in; the console shows it as "?".
      {"FourByteCharactersAreCutWhole", kNoFile,
       keys("{add} 1 " + repeat("𠀀", 25) + " " + repeat("𠀀", 3) + " 1 2 3 1 {list} 0"),
       menu() + addTitle() + askId() + askName() + cutTo(repeat("𠀀", 24)) + askSex() +
           cutTo(repeat("𠀀", 2)) + askChinese() + askMath() + askEnglish() + cont() + menu() + head() +
           row(1, repeat("𠀀", 24), repeat("𠀀", 2), 1, 2, 3, 6) + cont(),
       "1 " + repeat("𠀀", 24) + " " + repeat("𠀀", 2) + " 1 2 3 6\n", kUtf8Only},
      {"GbkConsoleCutsFourByteCharactersWhole", kNoFile,
       keys("{add} 1 " + repeat("𠀀", 25) + " " + repeat("𠀀", 3) + " 1 2 3 1 {list} 0"),
       menu() + addTitle() + askId() + askName() + cutTo(repeat("?", 24)) + askSex() + cutTo("??") +
           askChinese() + askMath() + askEnglish() + cont() + menu() + head() +
           row(1, repeat("?", 24), "??", 1, 2, 3, 6) + cont(),
       "1 " + repeat("𠀀", 24) + " " + repeat("𠀀", 2) + " 1 2 3 6\n", kGbkOnly},
      {"GbkWordsThatJustFitAreKept", kNoFile,
       keys("{add} 1 " + kGbkFullName + " " + kGbkFullSex + " 1 2 3 1 {list} 0"),
       menu() + add() + cont() + menu() + head() + row(1, kGbkFullName, kGbkFullSex, 1, 2, 3, 6) + cont(),
       "1 " + kGbkFullName + " " + kGbkFullSex + " 1 2 3 6\n", kGbkOnly},

      // Search screen.
      {"SearchByNumber", kAliceLine + kBobLine, keys("{search} 1 1002 0"),
       menu() + search() + searchId() + head() + bob() + cont(), kAliceLine + kBobLine},
      {"SearchByName", kAliceLine + kBobLine, keys("{search} 2 Bob 0"),
       menu() + search() + searchName() + head() + bob() + cont(), kAliceLine + kBobLine},
      {"SearchByNameIsExact", kAliceLine, keys("{search} 2 alice 1 {search} 2 Ali 0"),
       menu() + search() + searchName() + notFound() + "\n" + cont() + menu() + search() + searchName() +
           notFound() + "\n" + cont(),
       kAliceLine},
      {"SearchOnEmptyListFindsNoOne", kNoFile, keys("{search} 1 1001 1 {search} 2 Alice 0"),
       menu() + search() + searchId() + notFound() + "\n" + cont() + menu() + search() + searchName() +
           notFound() + "\n" + cont(),
       kNoFile},
      {"SearchModeThreeShowsNothing", kAliceLine, keys("{search} 3 0"), menu() + search() + cont(),
       kAliceLine},
      {"SearchWithOverLongNameUsesCutName", kNoFile,
       keys("{add} 1 " + kLongName + " F 1 2 3 1 {search} 2 " + kLongName + " 0"),
       menu() + addTitle() + askId() + askName() + cutTo(kLongNameKept) + askSex() + askChinese() +
           askMath() + askEnglish() + cont() + menu() + search() + searchName() + cutTo(kLongNameKept) +
           head() + row(1, kLongNameKept, "F", 1, 2, 3, 6) + cont(),
       "1 " + kLongNameKept + " F 1 2 3 6\n", kUtf8Only},

      // Records sharing a number or a name: the one nearest the front wins.
      {"SharedNumberSearchShowsFrontRecord", kSevens, keys("{search} 1 7 0"),
       menu() + search() + searchId() + head() + first() + cont(), kSevens},
      {"SharedNameSearchShowsFrontRecord", "1 Alice F 1 1 1 3\n2 Alice M 2 2 2 6\n",
       keys("{search} 2 Alice 0"),
       menu() + search() + searchName() + head() + row(1, "Alice", "F", 1, 1, 1, 3) + cont(),
       "1 Alice F 1 1 1 3\n2 Alice M 2 2 2 6\n"},
      {"SharedNumberDeletedFrontFirstThenOther", kSevens, keys("{delete} 7 1 {delete} 7 0"),
       menu() + find() + head() + first() + cont() + menu() + find() + head() + second() + cont(), "", kBoth,
       kSevens},
      {"SharedNumberModifyEditsFrontRecord", kSevens, keys("{modify} 7 3 50 0 0"),
       menu() + find() + modifyPass(first()) + newChinese() + more() + head() +
           row(7, "First", "F", 50, 2, 3, 55) + cont(),
       "7 First F 50 2 3 55\n7 Second M 4 5 6 15\n"},
      {"AddedDuplicateNumberIsFoundFirst", kSevens, keys("{add} 7 Third X 0 0 0 1 {search} 1 7 0"),
       menu() + add() + cont() + menu() + search() + searchId() + head() + row(7, "Third", "X", 0, 0, 0, 0) +
           cont(),
       "7 Third X 0 0 0 0\n" + kSevens},

      // Delete screen.
      {"DeleteShowsAndRemovesRecord", kAliceLine + kBobLine, keys("{delete} 1002 1 {list} 0"),
       menu() + find() + head() + bob() + cont() + menu() + head() + alice() + cont(), kAliceLine, kBoth,
       kBobLine},
      {"DeleteUnknownNumberChangesNothing", "1001  Alice F 90 85 77 999\r\n", keys("{delete} 1002 0"),
       menu() + find() + notFound() + cont(), "1001  Alice F 90 85 77 999\r\n"},
      {"DeleteOnlyRecordLeavesEmptyFile", kAliceLine, keys("{delete} 1001 1 {list} 0"),
       menu() + find() + head() + alice() + cont() + menu() + head() + cont(), "", kBoth, kAliceLine},
      // Each delete adds its record to the file of deleted records, in the
      // data file's format and encoding, after those already there.
      {"DeleteKeepsTheRecordAsTheDataFileHoldsIt", kYePingLine + kAliceLine + kBobLine,
       keys("{delete} 1003 1 {delete} 1002 0"),
       menu() + find() + head() + yePing() + cont() + menu() + find() + head() + bob() + cont(), kAliceLine,
       kBoth, kYePingLine + kBobLine},

      // Modify screen.
      {"ModifyUnknownNumberChangesNothing", "1001  Alice F 90 85 77 999\r\n", keys("{modify} 1002 0"),
       menu() + find() + notFound() + cont(), "1001  Alice F 90 85 77 999\r\n"},
      {"ModifyOtherSelectionRecomputesTotal", kAliceWrongTotal, keys("{modify} 1001 9 0 0"),
       menu() + find() + modifyPass(row(1001, "Alice", "F", 90, 85, 77, 999)) + more() + head() + alice() +
           cont(),
       kAliceLine},
      {"ModifyTwoScoresInOneDialogue", kAliceLine + kBobLine, keys("{modify} 1002 3 61 1 4 71 0 0"),
       menu() + find() + modifyPass(bob()) + newChinese() + more() +
           modifyPass(row(1002, "Bob", "M", 61, 70, 80, 211)) + newMath() + more() + head() +
           row(1002, "Bob", "M", 61, 71, 80, 212) + cont(),
       kAliceLine + "1002 Bob M 61 71 80 212\n"},
      {"ModifyNameThenSearchByIt", kAliceLine,
       keys("{modify} 1001 1 Alicia 0 1 {search} 2 Alice 1 {search} 2 Alicia 0"),
       menu() + find() + modifyPass(alice()) + newName() + more() + head() +
           row(1001, "Alicia", "F", 90, 85, 77, 252) + cont() + menu() + search() + searchName() +
           notFound() + "\n" + cont() + menu() + search() + searchName() + head() +
           row(1001, "Alicia", "F", 90, 85, 77, 252) + cont(),
       "1001 Alicia F 90 85 77 252\n"},
      {"ModifyOverLongSexIsCut", kAliceLine, keys("{modify} 1001 2 男男男男 0 0"),
       menu() + find() + modifyPass(alice()) + newSex() + cutTo("男男男") + more() + head() +
           row(1001, "Alice", "男男男", 90, 85, 77, 252) + cont(),
       "1001 Alice 男男男 90 85 77 252\n", kUtf8Only},
      {"WordAtModifyQuestionIsAskedAgain", kAliceLine, keys("{modify} 1001 5 70 yes\n0 0"),
       menu() + find() + modifyPass(alice()) + newEnglish() + more() + badNumber() + more() + head() +
           row(1001, "Alice", "F", 90, 85, 70, 245) + cont(),
       "1001 Alice F 90 85 70 245\n"},
      {"EndOfInputInModifyKeepsCompletedPass", kAliceWrongTotal, keys("{modify} 1001 3 50 1"),
       menu() + find() + modifyPass(row(1001, "Alice", "F", 90, 85, 77, 999)) + newChinese() + more() +
           modifyPass(row(1001, "Alice", "F", 50, 85, 77, 212)),
       "1001 Alice F 50 85 77 212\n"},
      {"EndOfInputInModifyFirstPassSavesNothing", kAliceWrongTotal, keys("{modify} 1001 3"),
       menu() + find() + modifyPass(row(1001, "Alice", "F", 90, 85, 77, 999)) + newChinese(),
       kAliceWrongTotal},
  };
}

// Names the case in test output, in place of its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Dialogue : public testing::TestWithParam<Case> {};

// `file` as the user's own data file holds it.
std::optional<std::string> typedFile(const std::optional<std::string>& file) {
  if (!file) return std::nullopt;
  return typed(*file);
}

TEST_P(Dialogue, PrintsExpectedTextAndLeavesExpectedFile) {
  const Case& c = GetParam();
  const RunResult run = runProgram({.dataFile = typedFile(c.fileBefore), .input = typed(c.input)});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0) << "ended by signal " << run.signal;
  EXPECT_EQ(run.out, shown(c.out));
  EXPECT_EQ(run.err, "");
  // A file the program wrote has its system's line ends; one it left alone
  // is as it was.
  if (c.fileAfter && c.fileAfter != c.fileBefore) {
    EXPECT_EQ(run.dataFile, shown(*c.fileAfter));
  } else {
    EXPECT_EQ(run.dataFile, typedFile(c.fileAfter));
  }
  // Each deleted record as the data file holds it, with the system's line ends.
  EXPECT_EQ(run.deletedFile, c.deletedAfter ? std::optional<std::string>(shown(*c.deletedAfter)) : kNoFile);
  // No backup, no temporary file left behind; the lock may stay.
  std::vector<std::string> left = {"studentInfo.txt.lock"};
  if (c.fileAfter) left.insert(left.begin(), "studentInfo.txt");
  if (c.deletedAfter) left.insert(left.end() - 1, "studentInfo.txt.deleted");
  EXPECT_EQ(run.entries, left);
}

// The dialogues of this run's encoding: one written for the other is not
// among this run's tests.
std::vector<Case> dialoguesOfThisMode() {
  std::vector<Case> cases = dialogues();
  std::erase_if(cases, [](const Case& c) { return c.encodings == (gbkMode() ? kUtf8Only : kGbkOnly); });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Gradebook, Dialogue, testing::ValuesIn(dialoguesOfThisMode()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// ---- Diagnostics on standard error. ----

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));  // an unfinished line
  return lines;
}

// True when `line` holds `number` as a number of its own, not inside a longer one.
bool namesNumber(const std::string& line, int number) {
  return std::regex_search(line, std::regex("(^|[^0-9])" + std::to_string(number) + "([^0-9]|$)"));
}

TEST(DamagedDataFile, BadRecordsAreSkippedReportedAndBackedUp) {
  const std::string damaged =
      "1 A F 1 1 1 3\n"
      "2 B M x 1 1 3\n"  // a word where a score belongs
      "3 C F 2 2 2 6\n"
      "4 D M 1 99999999999 1 3\n"  // a score outside 32 bits
      "5 E F 3 3 3 9\n"
      "6 F M 1 2";  // cut off inside the record
  const RunResult run = runProgram({.dataFile = damaged, .input = "5 1 1 9 G F 0 0 0 0"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, shown(menu() + head() + row(1, "A", "F", 1, 1, 1, 3) + row(3, "C", "F", 2, 2, 2, 6) +
                           row(5, "E", "F", 3, 3, 3, 9) + cont() + menu() + add() + cont()));
  EXPECT_EQ(run.dataFile, shown("9 G F 0 0 0 0\n1 A F 1 1 1 3\n3 C F 2 2 2 6\n5 E F 3 3 3 9\n"));
  EXPECT_EQ(run.backupFile, damaged);

  // One line for each skipped record, naming its line, in file order, and
  // one saying where the original went.
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.back(), '\n');
  std::vector<int> named;
  int backupLines = 0;
  for (const std::string& line : linesOf(run.err)) {
    if (line.find("studentInfo.txt.bak") != std::string::npos) {
      ++backupLines;
      continue;
    }
    for (int number = 1; number <= 6; ++number) {
      if (namesNumber(line, number)) named.push_back(number);
    }
  }
  EXPECT_EQ(named, (std::vector<int>{2, 4, 6})) << run.err;
  EXPECT_EQ(backupLines, 1) << run.err;
  EXPECT_EQ(linesOf(run.err).size(), 4u) << run.err;
}

// Ten starts on the same damaged file, each only looking at the menu, make
// one backup: the first says it made it, each later one that the backup
// already holds that version. The file damaged otherwise is backed up again,
// the earlier backup first kept under a name stamped with the time alone.
TEST(DamagedDataFile, IsBackedUpOnceHoweverOftenItIsStarted) {
  const ScratchDirectory directory({.enter = false});
  ASSERT_FALSE(directory.path().empty());
  const std::filesystem::path data = directory.path() / "studentInfo.txt";
  const std::string damaged = typed("1 A F 1 1 1 3\n2 B M x 1 1 3\n");
  ASSERT_TRUE(writeWholeFile(data, damaged));
  const std::string skipped = "studentInfo.txt 第 2 行的记录无法完整读取，已跳过。\n";
  const std::string backedUp = "已把原来的 studentInfo.txt 备份为 studentInfo.txt.bak。\n";
  const std::vector<std::string> files = {"studentInfo.txt", "studentInfo.txt.bak", "studentInfo.txt.lock"};
  for (int start = 1; start <= 10; ++start) {
    SCOPED_TRACE(start);
    const RunResult run = runProgram({.input = "0", .directory = directory.path()});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err,
              shown(skipped + (start == 1 ? backedUp
                                          : "原来的 studentInfo.txt 之前已备份为 studentInfo.txt.bak，"
                                            "内容相同，这次不再重复备份。\n")));
    EXPECT_EQ(directoryEntries(directory.path()), files);
    EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt.bak"), damaged);
    EXPECT_EQ(readWholeFile(data), damaged);
  }

  const std::string otherwise = typed("1 A F 1 1 1 3\n2 B M y 1 1 3\n");
  ASSERT_TRUE(writeWholeFile(data, otherwise));
  const RunResult run = runProgram({.input = "0", .directory = directory.path()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  const std::vector<std::string> entries = directoryEntries(directory.path());
  ASSERT_EQ(entries.size(), 4U);
  const std::string& earlier = entries[2];  // between the backup and the lock
  EXPECT_TRUE(std::regex_match(earlier, std::regex(R"(studentInfo\.txt\.bak-[0-9]{8}-[0-9]{6})"))) << earlier;
  EXPECT_EQ(readWholeFile(directory.path() / earlier), damaged);
  EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt.bak"), otherwise);
  EXPECT_EQ(run.err,
            shown(skipped + "之前的备份 studentInfo.txt.bak 已另存为 " + earlier + "。\n" + backedUp));
}

// (Not under Wine, which writes files of its own past any such limit.)
TEST_IN_MODES(kNativeModes, FailedSave, OldFileStaysWholeAndOneLineSaysSo) {
  // A shell limits the files the program writes to one 512-byte block: the
  // old file fits, the new one, with Bob, does not.
  std::string old;
  for (int i = 1; i <= 4; ++i) old += std::to_string(i) + " " + std::string(99, 'a') + " F 1 2 3 6\n";
  ASSERT_LT(old.size(), 512U);
  const RunResult run = runProgram({.dataFile = old,
                                    .input = "1 1002 " + std::string(60, 'b') + " M 60 70 80 1 5 0",
                                    .shellFileSizeBlocks = 1});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.signal, 0) << "a file-size limit must fail the write, not end the program";
  EXPECT_EQ(run.exitStatus, 1);  // the change never reached the file
  // The dialogue goes on, and the record stays in memory.
  EXPECT_NE(run.out.find(std::string(60, 'b')), std::string::npos);
  EXPECT_EQ(run.dataFile, old);
  // The new file is gone.
  EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
  ASSERT_EQ(linesOf(run.err).size(), 2u) << run.err;
  EXPECT_NE(linesOf(run.err)[0].find(shown("文件超出大小限制")), std::string::npos) << run.err;
  EXPECT_TRUE(run.err.ends_with(shown(unsaved(1)))) << run.err;
}

TEST_IN_MODES(kNativeModes, FailedSave, ReadOnlyDirectoryKeepsTheOldFileAndTheProgramGoesOn) {
  // As an ordinary user, Wine could not use the build's prefix.
  if (const std::string why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  // The file is read-only too: the program may neither replace it nor
  // write it in place, whether it runs as its owner or as user 65534.
  const RunResult run = runProgram({.dataFile = kAliceLine,
                                    .input = "1 1002 Bob M 60 70 80 1 5 0",
                                    .dataFileMode = 0444,
                                    .directoryReadOnly = true});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, shown(menu() + add() + cont() + menu() + head() + bob() + alice() + cont()));
  EXPECT_EQ(run.dataFile, kAliceLine);
  EXPECT_EQ(run.entries, std::vector<std::string>{"studentInfo.txt"});
  // One line says that the file cannot be locked here, one that the save
  // failed, and the last that the change is not saved.
  ASSERT_EQ(linesOf(run.err).size(), 3u) << run.err;
  EXPECT_NE(linesOf(run.err)[0].find("studentInfo.txt"), std::string::npos) << run.err;
  EXPECT_NE(linesOf(run.err)[1].find("studentInfo.txt"), std::string::npos) << run.err;
  EXPECT_TRUE(run.err.ends_with(shown(unsaved(1)))) << run.err;
}

TEST(FailedSave, DirectoryInPlaceOfDataFileIsLeftAlone) {
  const RunResult run = runProgram({.input = "1 1001 Alice F 90 85 77 1 5 0", .dataFileIsDirectory = true});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, shown(menu() + add() + cont() + menu() + head() + alice() + cont()));
  EXPECT_TRUE(run.err.ends_with(shown(unsaved(1)))) << run.err;
  EXPECT_EQ(run.dataFile, std::nullopt);  // still a directory
  // Nothing is written, so no lock is taken beside it; one line says what it is.
  EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt"}));
  EXPECT_TRUE(run.err.starts_with(
      shown("studentInfo.txt 是文件夹，不是存放记录的普通文件。本次运行不会读取或改写它。\n"
            "未保存 studentInfo.txt")))
      << run.err;
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.back(), '\n');
  for (const std::string& line : linesOf(run.err)) EXPECT_NE(line.find("studentInfo.txt"), std::string::npos);
}

// Every way a run can end with changes that never reached the file: the
// last line on standard error counts them, and the status is 1. A later
// save that succeeds writes them all, and then nothing is said.
// (Not under Wine: the program runs as an ordinary user here, and as one Wine could not use the build's
// prefix.)
TEST_IN_MODES(kNativeModes, UnsavedChanges, TheLastLineCountsThemAtEveryEnd) {
  if (const std::string why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    const char* input;
    int count;
    int refusedDeletes = 0;
  } cases[] = {
      {"1 1002 Bob M 60 70 80 0", 1},  // the answer 0
      // The farewell, after an add and a delete; the delete is not made, its
      // record having nowhere to be kept in this folder.
      {"1 1002 Bob M 60 70 80 1 2 1001 1 0", 1, 1},
      {"1 1002 Bob M 60 70 80 1 1 1003 Cid F 1 2 3 1 0", 2},  // the farewell, after two adds
      {"3 1001 3 50 1 4 60 0 1 3 1001 5 9 0 1", 2},           // the end of input
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const RunResult run = runProgram(
        {.dataFile = kAliceLine, .input = c.input, .dataFileMode = 0444, .directoryReadOnly = true});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 1);
    // A line that no lock can be had here, one for each failed save and
    // each delete not made, and the count.
    EXPECT_EQ(linesOf(run.err).size(), static_cast<std::size_t>(c.count + c.refusedDeletes) + 2) << run.err;
    EXPECT_TRUE(run.err.ends_with(shown(unsaved(c.count)))) << run.err;
    EXPECT_EQ(run.dataFile, kAliceLine);
    EXPECT_EQ(run.entries, std::vector<std::string>{"studentInfo.txt"});
  }
}

// (Not under Wine, which writes files of its own past any such limit.)
TEST_IN_MODES(kNativeModes, UnsavedChanges, ALaterGoodSaveWritesThemAndNothingIsSaid) {
  // A shell limits files to 512 bytes: adding Bob makes the file too long;
  // deleting him again fits.
  std::string old;
  for (int i = 1; i <= 4; ++i) old += std::to_string(i) + " " + std::string(99, 'a') + " F 1 2 3 6\n";
  const RunResult run = runProgram({.dataFile = old,
                                    .input = "1 1002 " + std::string(60, 'b') + " M 60 70 80 1 2 1002 0",
                                    .shellFileSizeBlocks = 1});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;  // the failed save alone
  EXPECT_EQ(run.dataFile, old);
}

namespace fs = std::filesystem;

// A folder on a small file system of its own (a tmpfs, which only root may
// mount), filled to the last byte by a file that `free` removes.
class FullDisk {
 public:
  FullDisk() {
    if (::geteuid() != 0) return;
    const fs::path base = fs::temp_directory_path() / ("gradebook-full-" + std::to_string(::getpid()));
    std::error_code error;
    fs::create_directories(base, error);
    if (error || ::mount("tmpfs", base.c_str(), "tmpfs", 0, "size=256k") != 0) return;
    mount_ = base;
    folder_ = base / "work";
    fs::create_directory(folder_);
    fs::permissions(folder_, fs::perms(0777));
  }
  ~FullDisk() {
    if (mount_.empty()) return;
    ::umount2(mount_.c_str(), MNT_DETACH);
    std::error_code error;
    fs::remove(mount_, error);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  /// The folder to run in; empty when no file system could be mounted.
  const fs::path& folder() const { return folder_; }
  /// Fills the file system; returns false when it cannot.
  bool fill() const {
    const int fd = ::open((mount_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
  }
  /// Frees the space the filler took.
  void free() const { fs::remove(mount_ / "filler"); }

 private:
  fs::path mount_;
  fs::path folder_;
};

// A save that failed for want of space is tried once more when the run
// ends, however it ends: once the user has freed space, the change is
// written, nothing more is said, and the run ends as a clean one.
TEST(FailedSave, IsTriedOnceMoreAtTheEndOfTheRun) {
  const std::string failed =
      "无法保存 studentInfo.txt（写入）：磁盘空间不足。修改还在程序中，下次保存成功时会一起写入。\n";
  const std::string both = "1002 Bob M 60 70 80 210\n1001 Alice F 90 85 77 252\n";
  enum class End { kQuit, kEndOfInput, kInterruption };
  const struct {
    const char* name;
    End end;
    bool freed;
    int status;
  } cases[] = {
      {"the answer 0", End::kQuit, true, 0},
      {"the end of input", End::kEndOfInput, true, 0},
      {"an interruption", End::kInterruption, true, 130},
      {"the answer 0, the disk still full", End::kQuit, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wine does not pass SIGINT on to a Windows program without a console:
    // that run would end only at the end of its input.
    if (c.end == End::kInterruption && runMode() == RunMode::kWindows) continue;
    const FullDisk disk;
    if (disk.folder().empty()) GTEST_SKIP() << "no tmpfs can be mounted here (it needs root)";
    ASSERT_TRUE(writeWholeFile(disk.folder() / "studentInfo.txt", typed(kAliceLine)));
    ASSERT_TRUE(disk.fill());
    LiveProgram program(disk.folder());
    ASSERT_TRUE(program.waitForOutput("**请输入对应数字(0-5)***"));
    program.type("1 1002 Bob M 60 70 80 ");
    ASSERT_TRUE(program.waitForOutput("是否继续操作"));
    if (c.freed) disk.free();
    if (c.end == End::kQuit) program.type("0");
    if (c.end == End::kInterruption) program.kill(SIGINT);
    const RunResult run = program.finish();
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(run.err, shown(c.freed ? failed : failed + unsaved(1)));
    EXPECT_EQ(readWholeFile(disk.folder() / "studentInfo.txt"), c.freed ? shown(both) : typed(kAliceLine));
    EXPECT_EQ(directoryEntries(disk.folder()),
              (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
  }
}

// Standard output that cannot be written: said once, and the run ends at
// once, as at the end of input, with status 1.
TEST(FailedOutput, IsSaidOnceAndEndsTheRun) {
  std::vector<OutputTo> outputs = {OutputTo::kFull, OutputTo::kClosed};
  // A pipe whose reader has gone, which would end the program by SIGPIPE.
  if (runMode() != RunMode::kWindows) outputs.push_back(OutputTo::kBrokenPipe);
  for (const OutputTo to : outputs) {
    SCOPED_TRACE(static_cast<int>(to));
    const RunResult run =
        runProgram({.dataFile = kAliceLine, .input = "1 1002 Bob M 60 70 80 5 0", .output = to});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 1) << "ended by signal " << run.signal;
    EXPECT_EQ(run.err, shown("gradebook: 无法写入标准输出，程序就此结束。\n"));
    EXPECT_EQ(run.dataFile, kAliceLine);  // it ended at the first menu
    EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
  }
}

// A program started with its standard input closed: no file or pipe it
// opens takes the input's number, so the input has simply ended.
// (Not under Wine, which opens its own standard handles.)
TEST_IN_MODES(kNativeModes, ClosedStandardInput, IsTheEndOfTheInput) {
  const RunResult run = runProgram({.dataFile = kAliceLine, .inputClosed = true});
  ASSERT_EQ(run.failure, "");  // not waiting for ever at the menu
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, shown(menu()));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.dataFile, kAliceLine);
}

// (Not for Windows, whose files have no permission bits.)
TEST_IN_MODES(kNativeModes, Saving, KeepsThePermissionsOfTheOldFile) {
  const RunResult run =
      runProgram({.dataFile = kAliceLine, .input = "1 1002 Bob M 60 70 80 0", .dataFileMode = 0640});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.dataFile, shown(kBobLine + kAliceLine));
  EXPECT_EQ(run.dataFileMode, 0640u);
}

// ---- The file of deleted records. ----

// A record that cannot be kept in the file of deleted records (here a
// folder has its name) is not deleted: one line says why and what to do,
// the record stays in the list and in the data file, and the run goes on.
TEST(DeletedRecords, ARecordThatCannotBeKeptIsNotDeleted) {
  const ScratchDirectory directory({.enter = false});
  ASSERT_FALSE(directory.path().empty());
  ASSERT_TRUE(writeWholeFile(directory.path() / "studentInfo.txt", kAliceLine + kBobLine));
  fs::create_directory(directory.path() / "studentInfo.txt.deleted");
  const RunResult run =
      runProgram({.input = keys("{delete} 1002 1 {list} 0"), .directory = directory.path()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out,
            shown(menu() + find() + head() + bob() + cont() + menu() + head() + alice() + bob() + cont()));
  EXPECT_EQ(run.err,
            shown("无法把要删除的记录写入 studentInfo.txt.deleted（打开文件）：同名的文件夹已存在。"
                  "为了不丢失这条记录，这次没有删除它，它还在名单中；解决这个问题后可以再删除一次。\n"));
  EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt"), kAliceLine + kBobLine);
  EXPECT_TRUE(fs::is_empty(directory.path() / "studentInfo.txt.deleted"));
}

// The file is in the data file's own encoding, whatever the console's: a
// GBK file's records in GBK in a UTF-8 console, a UTF-8 file's in UTF-8 in
// the GBK modes, a UTF-16 file's in UTF-16 with its line ends, the mark at
// the start of the file alone.
TEST(DeletedRecords, AreKeptInTheDataFilesEncodingNotTheConsoles) {
  const std::string lineEnd = runMode() == RunMode::kWindows ? "\r\n" : "\n";
  const std::string zhang = "1 张三 男 90 85 77 252";
  const std::string li = "2 李四 女 60 70 80 210";
  const std::string other = gbkMode() ? zhang + lineEnd : typed(zhang, RunMode::kGbk) + lineEnd;
  const struct {
    const char* name;
    std::string file;
    std::string input;
    std::string fileAfter;
    std::string deleted;
  } cases[] = {
      {"the other encoding",
       gbkMode() ? zhang + "\n" + li + "\n" : typed(zhang + "\n" + li + "\n", RunMode::kGbk),
       keys("{delete} 1 0"), gbkMode() ? li + lineEnd : typed(li, RunMode::kGbk) + lineEnd, other},
      {"UTF-16", utf16File(false, zhang + "\r\n" + li + "\r\n"), keys("{delete} 1 1 {delete} 2 0"),
       utf16File(false, ""), utf16File(false, zhang + "\r\n" + li + "\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = runProgram({.dataFile = c.file, .input = c.input});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.dataFile, c.fileAfter);
    EXPECT_EQ(run.deletedFile, c.deleted);
  }
}

// The file of deleted records is as private as the data file, like its
// backup; no start sweeps it away or reads it, however it looks, and each
// delete adds to its end.
TEST_IN_MODES(kNativeModes, DeletedRecords, ArePrivateAndOnlyEverAddedTo) {
  const ScratchDirectory directory({.enter = false});
  ASSERT_FALSE(directory.path().empty());
  const fs::path data = directory.path() / "studentInfo.txt";
  const fs::path deleted = directory.path() / "studentInfo.txt.deleted";
  RunResult run;
  // Made with the data file's permissions, whichever they are.
  for (const unsigned mode : {0600U, 0640U}) {
    SCOPED_TRACE(mode);
    fs::remove(deleted);
    ASSERT_TRUE(writeWholeFile(data, kAliceLine + kBobLine));
    fs::permissions(data, fs::perms(mode));
    run = runProgram({.input = keys("{delete} 1002 0"), .directory = directory.path()});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readWholeFile(deleted), kBobLine);
    EXPECT_EQ(fs::status(deleted).permissions(), fs::perms(mode));
  }

  // Lines that are no records: kept as they are, and added to.
  const std::string before = kBobLine + "not a record\n\x01\x02 1 2\n";
  ASSERT_TRUE(writeWholeFile(deleted, before));
  fs::permissions(deleted, fs::perms(0640));
  run = runProgram({.input = keys("{add} 1003 Cid M 1 2 3 1 {list} 0"), .directory = directory.path()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(deleted), before);
  run = runProgram({.input = keys("{delete} 1001 0"), .directory = directory.path()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(deleted), before + kAliceLine);
  EXPECT_EQ(fs::status(deleted).permissions(), fs::perms(0640));
  EXPECT_EQ(readWholeFile(data), "1003 Cid M 1 2 3 6\n");
}

// A mistaken delete undone: the deleted records, imported from their file,
// are in the list again, whole; importing them once more names them as
// clashes and adds nothing, unless --replace says to overwrite them.
TEST(DeletedRecords, AreBroughtBackByImportingTheirFile) {
  const ScratchDirectory directory({.enter = false});
  ASSERT_FALSE(directory.path().empty());
  const fs::path data = directory.path() / "studentInfo.txt";
  ASSERT_TRUE(writeWholeFile(data, shown(kYePingLine + kAliceLine + kBobLine)));
  RunResult run =
      runProgram({.input = keys("{delete} 1003 1 {delete} 1002 0"), .directory = directory.path()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(data), shown(kAliceLine));
  EXPECT_EQ(readWholeFile(directory.path() / "studentInfo.txt.deleted"), shown(kYePingLine + kBobLine));

  const std::vector<std::string> import = {"--import", "studentInfo.txt.deleted"};
  run = runProgram({.directory = directory.path(), .arguments = import});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, shown("已从 studentInfo.txt.deleted 导入 2 条记录：新增 2 条，替换 0 条。\n"));
  run = runProgram({.input = keys("{list} 0"), .directory = directory.path()});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.out, shown(menu() + head() + yePing() + bob() + alice() + cont()));

  run = runProgram({.directory = directory.path(), .arguments = import});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find(shown("学号 1003 已在名单中")), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(shown("学号 1002 已在名单中")), std::string::npos) << run.err;
  EXPECT_EQ(readWholeFile(data), shown(kYePingLine + kBobLine + kAliceLine));

  std::vector<std::string> replace = import;
  replace.emplace_back("--replace");
  run = runProgram({.directory = directory.path(), .arguments = replace});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, shown("已从 studentInfo.txt.deleted 导入 2 条记录：新增 0 条，替换 2 条。\n"));
  EXPECT_EQ(readWholeFile(data), shown(kYePingLine + kBobLine + kAliceLine));
}

// ---- One data file on both systems. ----

TEST_IN_MODES(kGbkModes, Portability, MenuLineIsGbkInTheGbkModes) {
  const RunResult run = runProgram({.input = "0"});
  ASSERT_EQ(run.failure, "");
  // "***添加学生信息————1****" in GBK, written out byte by byte.
  const std::string menuLine =
      "***\xCC\xED\xBC\xD3\xD1\xA7\xC9\xFA\xD0\xC5\xCF\xA2\xA1\xAA\xA1\xAA\xA1\xAA\xA1\xAA"
      "1****";
  const std::string lineEnd = runMode() == RunMode::kWindows ? "\r\n" : "\n";
  EXPECT_NE(run.out.find(lineEnd + menuLine + lineEnd), std::string::npos) << run.out;
}

TEST_IN_MODES(only(RunMode::kWindows), Portability, FileWrittenOnWindowsLoadsOnLinuxInEitherLocale) {
  const RunResult windows =
      runProgram({.input = typed("1 1 张三 男 90 85 77 1 1 2 李四 女 1 2147483647 0 0")});
  ASSERT_EQ(windows.failure, "");
  ASSERT_TRUE(windows.dataFile.has_value());
  EXPECT_EQ(windows.dataFile,  // GBK, CR LF
            shown("2 李四 女 1 2147483647 0 -2147483648\n1 张三 男 90 85 77 252\n", RunMode::kWindows));

  // In a GBK locale the listing is the same, byte for byte, but for its line
  // ends; in a UTF-8 locale the same records load, their names as bytes.
  const std::string listing = menu() + head() + row(2, "李四", "女", 1, 2147483647, 0, -2147483648) +
                              row(1, "张三", "男", 90, 85, 77, 252) + cont();
  const RunResult gbk = runProgram({.dataFile = windows.dataFile, .input = "5 0", .mode = RunMode::kGbk});
  ASSERT_EQ(gbk.failure, "");
  EXPECT_EQ(gbk.out, shown(listing, RunMode::kGbk));
  const RunResult onWindows = runProgram({.dataFile = windows.dataFile, .input = "5 0"});
  EXPECT_EQ(onWindows.out, shown(listing, RunMode::kWindows));

  // In a UTF-8 locale the same records load, and their names are shown,
  // and found, in UTF-8.
  const RunResult utf8 =
      runProgram({.dataFile = windows.dataFile, .input = "4 2 李四 0", .mode = RunMode::kUtf8});
  ASSERT_EQ(utf8.failure, "");
  EXPECT_EQ(utf8.out, menu() + search() + searchName() + head() +
                          row(2, "李四", "女", 1, 2147483647, 0, -2147483648) + cont());
  EXPECT_EQ(utf8.err, "");
}

// A data file keeps its encoding whichever console it meets: in a UTF-8
// locale a GBK file, in the GBK modes a UTF-8 one. Its names are shown and
// found in the console's encoding, and a record added is stored in the
// file's.
TEST(Portability, AFileOfTheOtherEncodingIsListedSearchedAndAddedToInItsOwn) {
  const bool fileInGbk = !gbkMode();
  const std::string lineEnd = runMode() == RunMode::kWindows ? "\r\n" : "\n";
  const auto inFile = [&](std::string_view utf8, std::string_view end = "\n") {
    std::string text = fileInGbk ? typed(utf8, RunMode::kGbk) : std::string(utf8);
    std::string ended;
    for (const char byte : text) {
      if (byte == '\n') {
        ended += end;
      } else {
        ended.push_back(byte);
      }
    }
    return ended;
  };
  const RunResult run = runProgram({.dataFile = inFile("1 张三 男 90 85 77 252\n2 李四 女 60 70 80 210\n"),
                                    .input = typed("5 1 4 2 张三 1 1 3 王五 女 88 77 66 1 5 0")});
  ASSERT_EQ(run.failure, "");
  const std::string zhang = row(1, "张三", "男", 90, 85, 77, 252);
  const std::string li = row(2, "李四", "女", 60, 70, 80, 210);
  EXPECT_EQ(run.out, shown(menu() + head() + zhang + li + cont() + menu() + search() + searchName() + head() +
                           zhang + cont() + menu() + add() + cont() + menu() + head() +
                           row(3, "王五", "女", 88, 77, 66, 231) + zhang + li + cont()));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.dataFile,
            inFile("3 王五 女 88 77 66 231\n1 张三 男 90 85 77 252\n2 李四 女 60 70 80 210\n", lineEnd));
}

// What the program says on loading a data file that mixes UTF-8 and GB words,
// converted into the encoding `into` that most of them are in, `count` of them.
std::string mixedFile(int count, std::string_view into) {
  const std::string name(into);
  return "studentInfo.txt 中混用了 UTF-8 和 GBK/GB18030 两种编码：大多数姓名和性别用的是 " + name +
         "，其余 " + std::to_string(count) + " 个已在读入时转换为 " + name + "。以后整个文件都用 " + name +
         " 保存，原来的文件保留为备份 studentInfo.txt.bak。\n" +
         "已把原来的 studentInfo.txt 备份为 studentInfo.txt.bak。\n";
}

// A data file that today's program can leave, records typed in a UTF-8
// console and in a GBK one, is said to be mixed once, shown whole in the
// console's encoding, and written at the first change in the encoding most
// of its words are in, the original kept as the backup.
TEST(MixedDataFile, IsSaidOnceShownWholeAndSavedInOneEncodingWithTheOriginalKept) {
  const std::string lineEnd = runMode() == RunMode::kWindows ? "\r\n" : "\n";
  const std::string file =
      "1 张三 男 90 85 77 252\n2 李四 女 60 70 80 210\n" + typed("3 王五 男 88 77 66 231\n", RunMode::kGbk);
  const RunResult run = runProgram({.dataFile = file, .input = typed("5 1 1 4 赵六 女 70 80 90 1 5 0")});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  const std::string zhang = row(1, "张三", "男", 90, 85, 77, 252);
  const std::string li = row(2, "李四", "女", 60, 70, 80, 210);
  const std::string wang = row(3, "王五", "男", 88, 77, 66, 231);
  EXPECT_EQ(run.out, shown(menu() + head() + zhang + li + wang + cont() + menu() + add() + cont() + menu() +
                           head() + row(4, "赵六", "女", 70, 80, 90, 240) + zhang + li + wang + cont()));
  EXPECT_EQ(run.err, shown(mixedFile(2, "UTF-8")));
  EXPECT_EQ(run.backupFile, file);
  std::string saved =
      "4 赵六 女 70 80 90 240\n1 张三 男 90 85 77 252\n2 李四 女 60 70 80 210\n"
      "3 王五 男 88 77 66 231\n";
  for (std::size_t at = 0; (at = saved.find('\n', at)) != std::string::npos; at += lineEnd.size()) {
    saved.replace(at, 1, lineEnd);
  }
  EXPECT_EQ(run.dataFile, saved);
}

// The same the other way: most words GB, in a UTF-8 locale, where the file is
// kept as GB18030 (GBK's bytes, and four-byte ones for what GBK lacks).
// (GB18030 is the GB file's encoding in a UTF-8 locale only.)
TEST_IN_MODES(only(RunMode::kUtf8), MixedDataFile, OfMostlyGbWordsIsSavedAsGbInAUtf8Locale) {
  const std::string file =
      typed("1 张三 男 90 85 77 252\n2 李四 女 60 70 80 210\n", RunMode::kGbk) + "3 王五 男 88 77 66 231\n";
  const RunResult run = runProgram({.dataFile = file, .input = "1 4 赵六 女 70 80 90 1 5 0"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.out, menu() + add() + cont() + menu() + head() + row(4, "赵六", "女", 70, 80, 90, 240) +
                         row(1, "张三", "男", 90, 85, 77, 252) + row(2, "李四", "女", 60, 70, 80, 210) +
                         row(3, "王五", "男", 88, 77, 66, 231) + cont());
  EXPECT_EQ(run.err, mixedFile(2, "GB18030"));
  EXPECT_EQ(run.backupFile, file);
  EXPECT_EQ(run.dataFile, typed("4 赵六 女 70 80 90 240\n1 张三 男 90 85 77 252\n2 李四 女 60 70 80 210\n"
                                "3 王五 男 88 77 66 231\n",
                                RunMode::kGbk));
}

// A sample of the name corpus end to end, in the mode's console: each name a
// new file's one record, typed, saved, and at the next start listed as
// typed, the file as it was. The sample is the names whose GBK bytes are
// valid UTF-8 too (叶平 among them), which only their weight tells apart,
// and Latin ones.
TEST(EncodingCorpus, ASampleIsReadBackAsTypedEndToEnd) {
  std::vector<std::string> sample = {"叶平", "José", "Müller"};
  const std::vector<std::string>& names = corpusNames();
  for (std::size_t i = 0, ambiguous = 0; i < names.size() && sample.size() < 12; ++i) {
    const std::string gb = typed(names[i], RunMode::kGbk);
    if (readingsOf(gb) == WordReadings::kBoth && ambiguous++ % 40 == 0) sample.push_back(names[i]);
  }
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const std::string& name = sample[i];
    const std::string sex = i % 2 == 0 ? "女" : "F";
    SCOPED_TRACE(name + " " + sex);
    const RunResult added = runProgram({.input = typed("1 1001 " + name + " " + sex + " 90 85 77 0")});
    ASSERT_EQ(added.failure, "");
    EXPECT_EQ(added.err, "");
    ASSERT_TRUE(added.dataFile.has_value());
    const RunResult listed = runProgram({.dataFile = added.dataFile, .input = "5 0"});
    ASSERT_EQ(listed.failure, "");
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.out, shown(menu() + head() + row(1001, name, sex, 90, 85, 77, 252) + cont()));
    EXPECT_EQ(listed.dataFile, added.dataFile);
  }
}

// ---- Characters and files of other encodings, each in the console it needs. ----

// A run in one console (or, with none, in every mode's own) and what it
// leaves. The texts are UTF-8, as the console of the case shows and takes
// them; the files are their bytes.
struct EncodingCase {
  const char* name;
  std::optional<RunMode> mode;
  std::optional<std::string> fileBefore;
  std::string input;
  std::string out;
  std::string err;
  std::optional<std::string> fileAfter;
  std::optional<std::string> backupFile = std::nullopt;
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

// A GB file whose name is a character too long (50 张, 100 bytes in GBK),
// loaded in the console of `mode`, and a name as long typed there: each is
// cut to 49, and each cut is told in the console's encoding.
EncodingCase cutGbWordTold(const char* name, RunMode mode) {
  const std::string file = typed("1 " + repeat("张", 50) + " 男 1 2 3 6\n", RunMode::kGbk);
  const std::string kept = repeat("张", 49);
  const std::string saved = "2 " + kept + " 女 1 2 3 6\n1 " + kept + " 男 1 2 3 6\n";
  return {name, mode, file, "1 2 " + repeat("张", 50) + " 女 1 2 3 1 5 0",
          menu() + addTitle() + askId() + askName() + cutTo(kept) + askSex() + askChinese() + askMath() +
              askEnglish() + cont() + menu() + head() + row(2, kept, "女", 1, 2, 3, 6) +
              row(1, kept, "男", 1, 2, 3, 6) + cont(),
          "studentInfo.txt 第 1 行：姓名过长，已截断为“" + kept +
              "”。\n已把原来的 studentInfo.txt 备份为 studentInfo.txt.bak。\n",
          // Saved in GBK, with the line ends of the program's system.
          mode == RunMode::kWindows ? shown(saved, mode) : typed(saved, RunMode::kGbk), file};
}

// A UTF-8 file (its 𠀀 has no GB reading) in the GBK console of `mode`: a
// name of 25 𠀀, typed as GB18030's four-byte codes, is stored in UTF-8 and
// cut to 24, whole; the console shows each as "?".
EncodingCase fourByteCutIntoUtf8(const char* name, RunMode mode) {
  const std::string lineEnd = mode == RunMode::kWindows ? "\r\n" : "\n";
  return {name,
          mode,
          "1 𠀀 F 1 1 1 3\n",
          "1 2 " + repeat("𠀀", 25) + " F 1 2 3 1 5 0",
          menu() + addTitle() + askId() + askName() + cutTo(repeat("?", 24)) + askSex() + askChinese() +
              askMath() + askEnglish() + cont() + menu() + head() + row(2, repeat("?", 24), "F", 1, 2, 3, 6) +
              row(1, "?", "F", 1, 1, 1, 3) + cont(),
          "",
          "2 " + repeat("𠀀", 24) + " F 1 2 3 6" + lineEnd + "1 𠀀 F 1 1 1 3" + lineEnd};
}

std::vector<EncodingCase> encodingCases() {
  const std::string zhang = "1001 张三 男 90 85 77 252";
  const std::string li = "1002 李四 女 1 2 3 6";
  const std::string addLi = "1 1002 李四 女 1 2 3 1 5 0";
  const std::string listed = menu() + add() + cont() + menu() + head() + row(1002, "李四", "女", 1, 2, 3, 6) +
                             row(1001, "张三", "男", 90, 85, 77, 252) + row(1003, "Ann", "F", 1, 1, 1, 3) +
                             cont();
  const std::string ann = "1003 Ann F 1 1 1 3";
  return {
      // U+E78D, which code page 936 stores as A6 D9, where GB18030-2022 puts
      // U+FE10: the file holds A6 D9, which lists as U+FE10.
      {"APrivateUseCharacterTypedForAGbFileIsStoredAsItsGbCode", RunMode::kUtf8,
       typed(zhang + "\n", RunMode::kGbk), "1 1002 a\uE78D 女 1 2 3 1 5 0",
       menu() + add() + cont() + menu() + head() + row(1002, "a\uFE10", "女", 1, 2, 3, 6) +
           row(1001, "张三", "男", 90, 85, 77, 252) + cont(),
       "",
       typed("1002 a", RunMode::kGbk) + "\xA6\xD9" + typed(" 女 1 2 3 6\n" + zhang + "\n", RunMode::kGbk)},
      cutGbWordTold("ACutGbWordIsToldInAUtf8Console", RunMode::kUtf8),
      cutGbWordTold("ACutGbWordIsToldInAGbkConsole", RunMode::kGbk),
      cutGbWordTold("ACutGbWordIsToldInTheWindowsConsole", RunMode::kWindows),
      fourByteCutIntoUtf8("AGbkConsoleCutsAFourByteNameWholeForAUtf8File", RunMode::kGbk),
      fourByteCutIntoUtf8("TheWindowsConsoleCutsAFourByteNameWholeForAUtf8File", RunMode::kWindows),
      // Notepad's "Unicode": little-endian UTF-16 after its mark, CR LF lines.
      {"AUtf16LittleEndianFileIsListedAddedToAndKeptInUtf16", std::nullopt,
       utf16File(false, zhang + "\r\n" + ann + "\r\n"), addLi, listed, "",
       utf16File(false, li + "\r\n" + zhang + "\r\n" + ann + "\r\n")},
      {"AUtf16BigEndianFileIsListedAddedToAndKeptInUtf16", std::nullopt,
       utf16File(true, zhang + "\n" + ann + "\n"), addLi, listed, "",
       utf16File(true, li + "\n" + zhang + "\n" + ann + "\n")},
  };
}

class EncodingRun : public testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingRun, PrintsExpectedTextAndLeavesExpectedFiles) {
  const EncodingCase& c = GetParam();
  const RunResult run = runProgram({.dataFile = c.fileBefore, .input = typed(c.input)});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0) << "ended by signal " << run.signal;
  EXPECT_EQ(run.out, shown(c.out));
  EXPECT_EQ(run.err, shown(c.err));
  EXPECT_EQ(run.dataFile, c.fileAfter);
  EXPECT_EQ(run.backupFile, c.backupFile);
}

// The cases of this run's console: one written for another is not among
// this run's tests.
std::vector<EncodingCase> encodingCasesOfThisMode() {
  std::vector<EncodingCase> cases = encodingCases();
  std::erase_if(cases, [](const EncodingCase& c) { return c.mode && *c.mode != runMode(); });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Gradebook, EncodingRun, testing::ValuesIn(encodingCasesOfThisMode()),
                         [](const testing::TestParamInfo<EncodingCase>& info) {
                           return std::string(info.param.name);
                         });

// The dialogues that hold in a GB18030 console too, where a Chinese
// character takes two bytes (as in GBK) and 𠀀 four (as in UTF-8), run in
// one: each word cut at a whole character of its own.
// (The program built here, run once.)
TEST_IN_MODES(only(RunMode::kUtf8), Gb18030Console, CutsKeepWholeCharacters) {
  const locale_t gb18030 = ::newlocale(LC_ALL_MASK, "zh_CN.GB18030", nullptr);
  if (gb18030 == nullptr)
    GTEST_SKIP() << "no zh_CN.GB18030 locale (localedef -i zh_CN -f GB18030 zh_CN.GB18030)";
  ::freelocale(gb18030);
  const auto inGb18030 = [](const std::string& utf8) {
    return byIconv("GB18030", "UTF-8", utf8).value_or("(not convertible: " + utf8 + ")");
  };
  for (const Case& c : dialogues()) {
    const std::string_view name = c.name;
    if (name != "GbkOverLongWordsAreCutAtWholeCharacter" && name != "GbkWordsThatJustFitAreKept" &&
        name != "FourByteCharactersAreCutWhole") {
      continue;
    }
    SCOPED_TRACE(c.name);
    const RunResult run = runProgram({.input = inGb18030(c.input), .locale = "zh_CN.GB18030"});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.out, inGb18030(c.out));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.dataFile, inGb18030(c.fileAfter.value()));
  }
}

}  // namespace
