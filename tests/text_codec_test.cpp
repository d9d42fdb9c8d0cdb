// Words crossing between the data file's encoding and the console's.
#include "records/text_codec.h"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
constexpr TextEncoding kGbk = TextEncoding::kGbk;
constexpr TextEncoding kGb18030 = TextEncoding::kGb18030;

// 张三 in each encoding; 䶮 (U+4DAE), which GBK lacks; U+20000, a
// four-byte character in both UTF-8 and GB18030.
const std::string kZhangSanUtf8 = "\xE5\xBC\xA0\xE4\xB8\x89";
const std::string kZhangSanGbk = "\xD5\xC5\xC8\xFD";
const std::string kYanUtf8 = "\xE4\xB6\xAE";
// Two bytes shaped like a GBK character but assigned only in GB18030, so a word stored for GBK
// keeps them while a GBK console shows ? instead.
const std::string kYanGb18030 = "\xFE\x9F";
const std::string kPlaneTwoUtf8 = "\xF0\xA0\x80\x80";
const std::string kPlaneTwoGb18030 = "\x95\x32\x82\x36";
// U+FFFD, which showWord puts in place of bytes that form no character in the source encoding.
const std::string kReplacementUtf8 = "\xEF\xBF\xBD";
const std::string kReplacementGb18030 = "\x84\x31\xA4\x37";

TEST(TextCodecTest, Utf8IsWellFormedOrNot) {
  // The empty string counts as well formed. The last entry is U+10FFFF, the highest code point,
  // and pairs with F4 90 80 80 in the bad list, which is one past it.
  for (const std::string& good :
       {std::string(), std::string("abc"), kZhangSanUtf8, kPlaneTwoUtf8, std::string("\xF4\x8F\xBF\xBF")}) {
    EXPECT_TRUE(isUtf8(good)) << good;
  }
  // GBK, a cut character, an overlong form, a surrogate, past U+10FFFF, a stray continuation.
  for (const std::string& bad :
       {kZhangSanGbk, std::string("\xE5\xBC"), std::string("\xC0\xAF"), std::string("\xED\xA0\x80"),
        std::string("\xF4\x90\x80\x80"), std::string("a\x80")}) {
    EXPECT_FALSE(isUtf8(bad)) << bad;
  }
}

struct Crossing {
  const char* what;
  std::string word;
  TextEncoding from;
  TextEncoding to;
  // Empty when the word has bytes that form no character in `from`. That is noticed only if the
  // bytes are really converted: a stray FF going from GBK to GB18030 comes back as it was.
  std::optional<std::string> stored;  // convertWord's answer
  // Always a string, because showWord substitutes where convertWord gives up.
  std::string shown;                  // showWord's answer
};

TEST(TextCodecTest, WordsCrossBetweenEncodings) {
  const Crossing crossings[] = {
      {"ASCII passes", "Li Lei", kUtf8, kGbk, "Li Lei", "Li Lei"},
      {"UTF-8 into GBK", kZhangSanUtf8, kUtf8, kGbk, kZhangSanGbk, kZhangSanGbk},
      {"GBK into UTF-8", kZhangSanGbk, kGbk, kUtf8, kZhangSanUtf8, kZhangSanUtf8},
      {"GB18030 into UTF-8", kZhangSanGbk + kYanGb18030 + kPlaneTwoGb18030, kGb18030, kUtf8,
       kZhangSanUtf8 + kYanUtf8 + kPlaneTwoUtf8, kZhangSanUtf8 + kYanUtf8 + kPlaneTwoUtf8},
      {"stored GB takes GB18030 where GBK lacks", kYanUtf8 + kPlaneTwoUtf8, kUtf8, kGbk,
       kYanGb18030 + kPlaneTwoGb18030, "??"},
      {"shown in GB18030 keeps it", kYanUtf8, kUtf8, kGb18030, kYanGb18030, kYanGb18030},
      {"one family passes unconverted", kZhangSanGbk + "\xFF", kGbk, kGb18030, kZhangSanGbk + "\xFF",
       kZhangSanGbk + "\xFF"},
      {"UTF-8 passes unconverted", "a\x80", kUtf8, kUtf8, "a\x80", "a\x80"},
      {"a GBK console shows four-byte characters as ?", kZhangSanGbk + kPlaneTwoGb18030, kGb18030, kGbk,
       kZhangSanGbk + kPlaneTwoGb18030, kZhangSanGbk + "?"},
      {"bytes of no UTF-8 character", "a\x80" + kZhangSanUtf8, kUtf8, kGb18030, std::nullopt,
       "a" + kReplacementGb18030 + kZhangSanGbk},
      {"bytes of no GB character", "\xFF" + kZhangSanGbk, kGbk, kUtf8, std::nullopt,
       kReplacementUtf8 + kZhangSanUtf8},
      {"a GB character cut short", kZhangSanGbk + "\xD5", kGbk, kUtf8, std::nullopt,
       kZhangSanUtf8 + kReplacementUtf8},
      // U+E78D, which code page 936 stores as A6 D9 and GB18030-2022 gives no code.
      {"a private-use character takes the code 936 gives it", "a\xEE\x9E\x8D", kUtf8, kGbk, "a\xA6\xD9",
       "a?"},
      {"and so in GB18030", "\xEE\x9E\x8D", kUtf8, kGb18030, "\xA6\xD9", "\xA6\xD9"},
      {"the last of them", "\xEE\xA1\xA4", kUtf8, kGb18030, "\xFE\xA0", "\xFE\xA0"},
  };
  for (const Crossing& c : crossings) {
    EXPECT_EQ(convertWord(c.word, c.from, c.to), c.stored) << c.what;
    EXPECT_EQ(showWord(c.word, c.from, c.to), c.shown) << c.what;
  }
}

// The argument is the console's encoding. GB18030 can represent every character a UTF-8 console
// can supply, which GBK cannot, so it is the answer when the console is not a GB one.
TEST(TextCodecTest, AGbFileIsKeptInAGbConsolesOwnEncodingElseInGb18030) {
  EXPECT_EQ(gbFileEncoding(kGbk), kGbk);
  EXPECT_EQ(gbFileEncoding(kGb18030), kGb18030);
  EXPECT_EQ(gbFileEncoding(kUtf8), kGb18030);
}

// The whole space of typed characters: every Unicode scalar value beyond
// ASCII is stored in the GB family as a code of its own, never as "?", and
// reads back as itself; but for the 24 private-use characters that GB18030's
// 2022 edition has no code for, which take the code of the character each
// stood for.
TEST(TextCodecTest, EveryCharacterHasAGbCodeAndReadsBack) {
  long readBackOther = 0;
  long withoutCode = 0;
  for (std::uint32_t codePoint = 0x80; codePoint <= 0x10FFFF; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint < 0xE000) continue;  // surrogates are no characters
    std::string utf8;
    if (codePoint < 0x800) {
      utf8 = {static_cast<char>(0xC0 | codePoint >> 6), static_cast<char>(0x80 | (codePoint & 0x3F))};
    } else if (codePoint < 0x10000) {
      utf8 = {static_cast<char>(0xE0 | codePoint >> 12), static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)),
              static_cast<char>(0x80 | (codePoint & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xF0 | codePoint >> 18), static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)),
              static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)),
              static_cast<char>(0x80 | (codePoint & 0x3F))};
    }
    const std::optional<std::string> stored = convertWord(utf8, kUtf8, kGb18030);
    if (!stored || *stored == "?") {
      ++withoutCode;
      continue;
    }
    if (convertWord(*stored, kGb18030, kUtf8) != utf8) ++readBackOther;
  }
  EXPECT_EQ(withoutCode, 0);
  EXPECT_EQ(readBackOther, 24);
}

}  // namespace
