// How wide a text shows: Chinese characters, fullwidth forms and the marks
// a Chinese console draws wide take two columns, everything else one; a
// cut keeps whole characters.
#include "console/text_width.h"

#include <gtest/gtest.h>

namespace {

TEST(TextWidthTest, WideCharactersTakeTwoColumnsAndCutsKeepThemWhole) {
  const struct {
    const char* text;
    std::size_t width;
  } cases[] = {
      {"", 0},
      {"Alice", 5},
      {"叶平", 4},
      {"（1001）", 8},
      {"阿依古丽·买买提", 16},  // the middle dot as a GBK console draws it
      {"“引号”", 8},
      {"█#", 3},
      {"가", 2},
      {"𠀀", 2},  // beyond the first plane
      {"\xFF"
       "a",
       2},  // a byte of no character: one
      {"é", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(displayWidth(c.text), c.width) << c.text;

  EXPECT_EQ(bytesWithin("叶平a", 0), 0U);
  EXPECT_EQ(bytesWithin("叶平a", 1), 0U);
  EXPECT_EQ(bytesWithin("叶平a", 3), 3U);
  EXPECT_EQ(bytesWithin("叶平a", 5), 7U);
  EXPECT_EQ(bytesWithin("叶平a", 80), 7U);
}

}  // namespace
