// Words crossing the console's edge: typed in the console's encoding,
// stored in the data file's, shown back in the console's.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/texts.h"
#include "fake_terminal.h"
#include "records/node.h"
#include "records/record_state.h"

namespace {

constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
constexpr TextEncoding kGbk = TextEncoding::kGbk;
constexpr TextEncoding kGb18030 = TextEncoding::kGb18030;

// The characters of the cases, in UTF-8 and in the GB family (written out
// here, not made by the program's own converter).
struct Character {
  std::string utf8;
  std::string gb;
};
const Character kZhang{"\xE5\xBC\xA0", "\xD5\xC5"};                 // 张
const Character kSan{"\xE4\xB8\x89", "\xC8\xFD"};                   // 三
const Character kLiu{"\xE5\x88\x98", "\xC1\xF5"};                   // 刘
const Character kYan{"\xE4\xB6\xAE", "\xFE\x9F"};                   // 䶮, which GBK lacks
const Character kNan{"\xE7\x94\xB7", "\xC4\xD0"};                   // 男
const Character kPlaneTwo{"\xF0\xA0\x80\x80", "\x95\x32\x82\x36"};  // U+20000, four bytes in both

std::string in(TextEncoding encoding, const std::vector<Character>& characters, int times = 1) {
  std::string bytes;
  for (int i = 0; i < times; ++i) {
    for (const Character& c : characters) bytes += encoding == kUtf8 ? c.utf8 : c.gb;
  }
  return bytes;
}

struct EdgeCase {
  const char* what;
  TextEncoding file;
  TextEncoding console;
  std::string typed;
  std::size_t capacity;
  std::string stored;
  std::string shown;  // the stored word as the console shows it
  bool cut = false;   // the user was told the word was cut
};

TEST(WordEdgeTest, TypedWordsAreStoredInTheFilesEncodingAndShownInTheConsoles) {
  const std::vector<Character> zhangSan = {kZhang, kSan};
  const EdgeCase cases[] = {
      // One family: the bytes pass as they are.
      {"GBK in GBK", kGbk, kGbk, in(kGbk, zhangSan), kNameCapacity, in(kGbk, zhangSan), in(kGbk, zhangSan)},
      {"UTF-8 in UTF-8", kUtf8, kUtf8, in(kUtf8, zhangSan), kNameCapacity, in(kUtf8, zhangSan),
       in(kUtf8, zhangSan)},
      {"GB18030 typed into a GBK console's file", kGbk, kGb18030, in(kGbk, {kLiu, kPlaneTwo}), kNameCapacity,
       in(kGbk, {kLiu, kPlaneTwo}), in(kGbk, {kLiu, kPlaneTwo})},
      // The other family: converted both ways.
      {"UTF-8 typed, GBK file", kGbk, kUtf8, in(kUtf8, zhangSan), kNameCapacity, in(kGbk, zhangSan),
       in(kUtf8, zhangSan)},
      {"GBK typed, UTF-8 file", kUtf8, kGbk, in(kGbk, zhangSan), kNameCapacity, in(kUtf8, zhangSan),
       in(kGbk, zhangSan)},
      {"GB18030 typed, UTF-8 file", kUtf8, kGb18030, in(kGbk, {kLiu, kYan, kPlaneTwo}), kNameCapacity,
       in(kUtf8, {kLiu, kYan, kPlaneTwo}), in(kGbk, {kLiu, kYan, kPlaneTwo})},
      {"ASCII", kGbk, kUtf8, "Li", kNameCapacity, "Li", "Li"},
      // A character GBK lacks is stored as GB18030's code, never "?"; a GBK
      // console shows a four-byte one as "?", on the screen only.
      {"outside GBK, typed in UTF-8", kGb18030, kUtf8, in(kUtf8, {kLiu, kYan, kPlaneTwo}), kNameCapacity,
       in(kGbk, {kLiu, kYan, kPlaneTwo}), in(kUtf8, {kLiu, kYan, kPlaneTwo})},
      {"outside GBK, shown in GBK", kGbk, kUtf8, in(kUtf8, {kLiu, kPlaneTwo}), kNameCapacity,
       in(kGbk, {kLiu, kPlaneTwo}), in(kUtf8, {kLiu, kPlaneTwo})},
      // The limits hold for the stored bytes, cut at a whole character of the
      // file's encoding: 50 characters are 150 bytes typed in UTF-8, 100 in
      // GBK; 34 are 68 bytes typed in GBK, 102 in UTF-8.
      {"name cut, UTF-8 into GBK", kGbk, kUtf8, in(kUtf8, {kZhang}, 50), kNameCapacity,
       in(kGbk, {kZhang}, 49), in(kUtf8, {kZhang}, 49), true},
      {"name fits, UTF-8 into GBK", kGbk, kUtf8, in(kUtf8, {kZhang}, 49), kNameCapacity,
       in(kGbk, {kZhang}, 49), in(kUtf8, {kZhang}, 49)},
      {"name cut, GBK into UTF-8", kUtf8, kGbk, in(kGbk, {kZhang}, 34), kNameCapacity,
       in(kUtf8, {kZhang}, 33), in(kGbk, {kZhang}, 33), true},
      {"name cut, four-byte characters into GB18030", kGb18030, kUtf8, in(kUtf8, {kPlaneTwo}, 25),
       kNameCapacity, in(kGbk, {kPlaneTwo}, 24), in(kUtf8, {kPlaneTwo}, 24), true},
      {"sex cut, UTF-8 into GBK", kGbk, kUtf8, in(kUtf8, {kNan}, 6), kSexCapacity, in(kGbk, {kNan}, 5),
       in(kUtf8, {kNan}, 5), true},
      {"sex fits, GBK into UTF-8", kUtf8, kGbk, in(kGbk, {kNan}, 3), kSexCapacity, in(kUtf8, {kNan}, 3),
       in(kGbk, {kNan}, 3)},
      {"sex cut, GBK into UTF-8", kUtf8, kGbk, in(kGbk, {kNan}, 4), kSexCapacity, in(kUtf8, {kNan}, 3),
       in(kGbk, {kNan}, 3), true},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTerminal terminal(false, c.console);
    terminal.setInput(c.typed + "\n");
    RecordState records;
    const ConsoleSession session(terminal, records);
    records.encoding = c.file;  // as a load of such a file leaves it
    char field[kNameCapacity];
    ASSERT_TRUE(readWord(field, c.capacity, {text::kAddName, false}));
    EXPECT_EQ(std::string(field), c.stored);
    EXPECT_EQ(std::string(shownWord(field)), c.shown);
    flushOutput();
    const std::string told = c.cut ? std::string(shownText(text::kWordCut)) + c.shown + "\n" : "";
    EXPECT_EQ(terminal.output(), told);
  }
}

// What the console's encoding cannot read is refused and asked for again,
// whether it would be converted or stored as it is; nothing of it is stored,
// so no word of another encoding gets into the file.
TEST(WordEdgeTest, AWordThatIsNotTextOfTheConsolesEncodingIsAskedAgain) {
  const struct {
    TextEncoding file;
    TextEncoding console;
    std::string refused;
    std::string typed;  // then
    std::string stored;
  } cases[] = {
      {kGbk, kUtf8, kZhang.gb, kZhang.utf8, kZhang.gb},        // GBK bytes in a UTF-8 console
      {kUtf8, kUtf8, "A\xCEn", kZhang.utf8, kZhang.utf8},      // no UTF-8 at all, kept as typed
      {kGbk, kGbk, "\xFF" + kZhang.gb, kZhang.gb, kZhang.gb},  // no GB character
      {kUtf8, kGbk, "\x80", kZhang.gb, kZhang.utf8},
  };
  for (const auto& c : cases) {
    FakeTerminal terminal(false, c.console);
    terminal.setInput(c.refused + " " + c.typed + "\n");
    RecordState records;
    const ConsoleSession session(terminal, records);
    records.encoding = c.file;
    char field[kNameCapacity];
    ASSERT_TRUE(askWord(text::kAddName, field, kNameCapacity));
    EXPECT_EQ(std::string(field), c.stored);
    flushOutput();
    const std::string ask(shownText(text::kAddName));
    EXPECT_EQ(terminal.output(), ask + std::string(shownText(text::kWordNotText)) + "\n" + ask);
  }
}

// A refused word leaves the field as it was, when the input ends before a
// word is taken (a modify that ends there changes nothing).
TEST(WordEdgeTest, ARefusedWordLeavesTheFieldAsItWas) {
  for (const TextEncoding file : {kUtf8, kGbk}) {
    FakeTerminal terminal(false, kUtf8);
    terminal.setInput("A\xCEn\n");
    RecordState records;
    const ConsoleSession session(terminal, records);
    records.encoding = file;
    char field[kNameCapacity] = "Ann";
    EXPECT_FALSE(askWord(text::kModifyNewName, field, kNameCapacity));
    EXPECT_EQ(std::string(field), "Ann");
  }
}

// A stored word the console cannot show is replaced on the screen only.
TEST(WordEdgeTest, StoredBytesOfNoCharacterAreShownAsAReplacement) {
  const struct {
    TextEncoding file;
    TextEncoding console;
    std::string stored;
    std::string shown;
  } cases[] = {
      {kGbk, kUtf8, "\xFF" + in(kGbk, {kZhang}), "\xEF\xBF\xBD" + in(kUtf8, {kZhang})},
      {kUtf8, kGbk, "\xFF" + in(kUtf8, {kZhang}), "?" + in(kGbk, {kZhang})},
      {kUtf8, kGb18030, "\xFF", "\x84\x31\xA4\x37"},
      {kGb18030, kGbk, in(kGbk, {kPlaneTwo, kZhang}), "?" + in(kGbk, {kZhang})},
      {kGbk, kGbk, in(kGbk, {kLiu, kYan}), in(kGbk, {kLiu}) + "?"},  // 䶮's two bytes are GB18030's own
  };
  for (const auto& c : cases) {
    FakeTerminal terminal(false, c.console);
    RecordState records;
    const ConsoleSession session(terminal, records);
    records.encoding = c.file;
    EXPECT_EQ(std::string(shownWord(c.stored)), c.shown);
  }
}

}  // namespace
