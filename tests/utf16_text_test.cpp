// UTF-16 data files' text: turned into UTF-8 however it is split between
// reads, damage turned into NUL bytes, and written back as iconv writes it.
#include "records/utf16_text.h"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "toolkit.h"

namespace {

// The little-endian units `le` in big-endian order.
std::string swapped(const std::string& le) {
  std::string be = le;
  for (std::size_t at = 0; at + 1 < be.size(); at += 2) std::swap(be[at], be[at + 1]);
  return be;
}

std::string decodedInTwo(const std::string& bytes, std::size_t split, Utf16Order order) {
  Utf16Decoder decoder(order);
  std::string out;
  decoder.decode(bytes.substr(0, split), out);
  decoder.decode(bytes.substr(split), out);
  decoder.finish(out);
  return out;
}

TEST(Utf16TextTest, TheMarkGivesTheByteOrder) {
  EXPECT_EQ(utf16MarkOrder("\xFF\xFE"
                           "1\0"),
            Utf16Order::kLittleEndian);
  EXPECT_EQ(utf16MarkOrder("\xFE\xFF\0"
                           "1"),
            Utf16Order::kBigEndian);
  for (const char* none : {"", "\xFF", "\xFE", "\xEF\xBB\xBF", "1001", "\xFE\xFE"}) {
    EXPECT_EQ(utf16MarkOrder(none), Utf16Order::kNone) << none;
  }
  EXPECT_EQ(utf16Mark(Utf16Order::kLittleEndian), "\xFF\xFE");
  EXPECT_EQ(utf16Mark(Utf16Order::kBigEndian), "\xFE\xFF");
  EXPECT_EQ(utf16Mark(Utf16Order::kNone), "");
}

// Each text, little-endian and big-endian, split at every byte between two
// reads, gives the same UTF-8.
TEST(Utf16TextTest, DecodesWhereverTheReadsSplitIt) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::string le;  // the units, little-endian, after the mark
    std::string utf8;
  } cases[] = {
      {"ASCII and a CR LF", "1\0 \0A\0\r\0\n\0"s, "1 A\r\n"},
      {"two-byte and three-byte UTF-8", "\xEB\0\x20\x5F"s, "\xC3\xAB\xE5\xBC\xA0"},
      {"a surrogate pair: U+20000", "\x40\xD8\x00\xDC"s, "\xF0\xA0\x80\x80"},
      {"the last character, U+10FFFF", "\xFF\xDB\xFF\xDF"s, "\xF4\x8F\xBF\xBF"},
      {"a high surrogate before a letter",
       "\x40\xD8"
       "a\0"s,
       "\0a"s},
      {"a low surrogate alone", "a\0\x00\xDC"s, "a\0"s},
      {"two high surrogates, then a low one", "\x40\xD8\x40\xD8\x00\xDC"s, "\0\xF0\xA0\x80\x80"s},
      {"a high surrogate at the end", "a\0\x40\xD8"s, "a\0"s},
      {"an odd byte at the end", "a\0b"s, "a\0"s},
      {"a NUL unit is a NUL byte", "\0\0a\0"s, "\0a"s},
  };
  for (const auto& c : cases) {
    for (std::size_t split = 0; split <= c.le.size(); ++split) {
      EXPECT_EQ(decodedInTwo(c.le, split, Utf16Order::kLittleEndian), c.utf8)
          << c.name << ", split " << split;
      if (c.le.size() % 2 == 0) {
        EXPECT_EQ(decodedInTwo(swapped(c.le), split, Utf16Order::kBigEndian), c.utf8)
            << c.name << " big-endian, split " << split;
      }
    }
  }
}

// The whole space of characters: every Unicode scalar value is written as
// iconv writes it, in each byte order, and read back as itself.
TEST(Utf16TextTest, EveryCharacterIsWrittenAsIconvWritesItAndReadBack) {
  std::string utf32;
  for (std::uint32_t codePoint = 1; codePoint <= 0x10FFFF; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint < 0xE000) continue;
    for (const int shift : {24, 16, 8, 0}) utf32.push_back(static_cast<char>(codePoint >> shift));
  }
  const std::optional<std::string> utf8 = byIconv("UTF-8", "UTF-32BE", utf32);
  ASSERT_TRUE(utf8.has_value());
  for (const auto& [order, name] :
       {std::pair{Utf16Order::kLittleEndian, "UTF-16LE"}, std::pair{Utf16Order::kBigEndian, "UTF-16BE"}}) {
    std::string units;
    appendUtf16(*utf8, order, units);
    EXPECT_EQ(units, byIconv(name, "UTF-8", *utf8)) << name;
    std::string back;
    Utf16Decoder decoder(order);
    decoder.decode(units, back);
    decoder.finish(back);
    EXPECT_TRUE(back == *utf8) << name;
  }
}

TEST(Utf16TextTest, AByteOfNoUtf8CharacterIsWrittenAsTheReplacement) {
  std::string units;
  appendUtf16("a\x80\xE5\xBC", Utf16Order::kLittleEndian, units);
  EXPECT_EQ(units, std::string("a\0\xFD\xFF\xFD\xFF\xFD\xFF", 8));
}

}  // namespace
