// Which encoding the console is taken to be in, from the names and numbers
// that systems give their character sets.
#include "console/encoding_names.h"

#include <gtest/gtest.h>

namespace {

// Checks a table of character set names and a few code page numbers against the encoding each must
// give. Names match whole and in either case: gb18030 is accepted like GB18030, while GBKX and
// GB180300, one character too long, fall back to UTF-8 like the empty name.
TEST(EncodingNamesTest, GbkFamilyIsGbkGb18030ItselfAndAnythingElseUtf8) {
  const struct {
    const char* codeset;
    TextEncoding encoding;
  } codesets[] = {
      {"GBK", TextEncoding::kGbk},         {"gbk", TextEncoding::kGbk},
      {"GB2312", TextEncoding::kGbk},      {"GB18030", TextEncoding::kGb18030},
      {"CP936", TextEncoding::kGbk},       {"EUC-CN", TextEncoding::kGbk},
      {"UTF-8", TextEncoding::kUtf8},      {"ANSI_X3.4-1968", TextEncoding::kUtf8},
      {"ISO-8859-1", TextEncoding::kUtf8}, {"BIG5", TextEncoding::kUtf8},
      {"", TextEncoding::kUtf8},           {"GBKX", TextEncoding::kUtf8},
      {"gb18030", TextEncoding::kGb18030}, {"GB180300", TextEncoding::kUtf8},
  };
  // Prints the name on failure, as every row fails at the same source line.
  for (const auto& c : codesets) EXPECT_EQ(encodingOfCodeset(c.codeset), c.encoding) << c.codeset;

  EXPECT_EQ(encodingOfCodePage(936), TextEncoding::kGbk);
  EXPECT_EQ(encodingOfCodePage(54936), TextEncoding::kGb18030);
  for (const unsigned other : {65001U, 437U, 850U, 950U, 1252U, 0U}) {
    EXPECT_EQ(encodingOfCodePage(other), TextEncoding::kUtf8) << other;
  }
}

// A block (U+2588) is written where the locale or code page has it: UTF-8,
// GBK and GB18030; not GB2312 (which lacks it), ASCII or the others.
TEST(EncodingNamesTest, BlocksAreShownInUtf8AndTheGbkFamilyOnly) {
  for (const char* codeset : {"UTF-8", "utf8", "GBK", "gbk", "CP936", "GB18030"}) {
    EXPECT_TRUE(codesetShowsBlocks(codeset)) << codeset;
  }
  for (const char* codeset : {"ANSI_X3.4-1968", "", "GB2312", "EUC-CN", "ISO-8859-1", "BIG5", "UTF-16"}) {
    EXPECT_FALSE(codesetShowsBlocks(codeset)) << codeset;
  }
  for (const unsigned page : {65001U, 936U, 54936U}) EXPECT_TRUE(codePageShowsBlocks(page)) << page;
  for (const unsigned page : {437U, 850U, 950U, 1252U, 20936U, 0U})
    EXPECT_FALSE(codePageShowsBlocks(page)) << page;
}

}  // namespace
