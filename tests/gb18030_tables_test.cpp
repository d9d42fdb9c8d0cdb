// The GB18030 tables against the system's own GB18030 converter, character
// by character: the Windows program reads and writes GB18030 by them.
#include "records/gb18030_tables.h"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "toolkit.h"

namespace {

std::string utf32(std::uint32_t codePoint) {
  return {static_cast<char>(codePoint >> 24), static_cast<char>(codePoint >> 16),
          static_cast<char>(codePoint >> 8), static_cast<char>(codePoint)};
}

class Gb18030TablesTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!byIconv("GB18030", "UTF-32BE", utf32(0x4E00))) GTEST_SKIP() << "this system's iconv has no GB18030";
  }
};

// Every character's code, as the tables give it, is iconv's; and the
// tables read every code back as the character.
TEST_F(Gb18030TablesTest, EveryCharacterHasTheCodeIconvGivesIt) {
  long fourByte = 0;
  long extra = 0;
  for (std::uint32_t codePoint = 0x80; codePoint <= 0x10FFFF; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint < 0xE000) continue;
    // Past the Basic Multilingual Plane the codes follow a rule: a sample will do.
    if (codePoint > 0xFFFF && codePoint % 97 != 0 && codePoint != 0x10FFFF) continue;
    const std::optional<std::string> code = byIconv("GB18030", "UTF-32BE", utf32(codePoint));
    const std::optional<std::string> four = fourByteCode(codePoint);
    if (code && code->size() == 4) {
      ++fourByte;
      ASSERT_EQ(four, code) << std::hex << codePoint;
      ASSERT_EQ(fourByteCharacter(*code), codePoint) << std::hex << codePoint;
    } else {
      ASSERT_EQ(four, std::nullopt) << std::hex << codePoint;
    }
    const std::optional<std::uint16_t> two = extraTwoByteCode(codePoint);
    if (two) {
      ++extra;
      const std::string bytes{static_cast<char>(*two >> 8), static_cast<char>(*two & 0xFF)};
      ASSERT_EQ(code, bytes) << std::hex << codePoint;
      ASSERT_EQ(byIconv("UTF-32BE", "GBK", bytes), std::nullopt) << "GBK has " << std::hex << codePoint;
      ASSERT_EQ(extraTwoByteCharacter(*two), codePoint);
    }
  }
  EXPECT_GT(fourByte, 39000);
  EXPECT_GT(extra, 90);
  // The two-byte codes of characters past the Basic Multilingual Plane,
  // which the sample above may miss.
  for (const TwoByteCode& entry : kTwoByteCodeTable) {
    const std::string bytes{static_cast<char>(entry.code >> 8), static_cast<char>(entry.code & 0xFF)};
    EXPECT_EQ(byIconv("GB18030", "UTF-32BE", utf32(entry.codePoint)), bytes) << std::hex << entry.codePoint;
    EXPECT_EQ(extraTwoByteCode(entry.codePoint), entry.code);
  }
}

// Codes that stand for nothing are read as nothing.
TEST_F(Gb18030TablesTest, CodesOfNoCharacterAreReadAsNothing) {
  EXPECT_EQ(fourByteCharacter("\x84\x31\xA5\x30"), std::nullopt);  // just past U+FFFF's code
  EXPECT_EQ(fourByteCharacter("\xE3\x32\x9A\x36"), std::nullopt);  // just past U+10FFFF's code
  EXPECT_EQ(fourByteCharacter("\x81\x30\x81"), std::nullopt);
  EXPECT_EQ(fourByteCharacter("\x84\x31\xA4\x39"), 0xFFFFU);
  EXPECT_EQ(extraTwoByteCharacter(0xD5C5), std::nullopt);  // 张, a GBK code
  EXPECT_EQ(extraTwoByteCode(0x5F20), std::nullopt);
}

}  // namespace
