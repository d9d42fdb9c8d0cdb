// The text of a CSV file: quoting as RFC 4180 has it, the guard against
// formulas and its undoing, the delimiter found, and rows split back.
#include "records/csv_text.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string field(std::string_view text) {
  std::string out;
  appendCsvField(out, text);
  return out;
}

std::string guarded(std::string_view text) {
  std::string out;
  appendGuardedText(out, text);
  return out;
}

TEST(CsvText, AFieldIsQuotedOnlyWhenItHoldsACommaAQuoteOrALineEnd) {
  const struct {
    std::string_view text;
    std::string_view written;
  } cases[] = {
      {"", ""},
      {"Alice", "Alice"},
      {"叶平", "叶平"},
      {"a;b\tc d", "a;b\tc d"},  // the other delimiters are not the comma
      {"张,三", "\"张,三\""},
      {"O\"Neil", "\"O\"\"Neil\""},
      {"\"", "\"\"\"\""},
      {"a\nb", "\"a\nb\""},
      {"a\rb", "\"a\rb\""},
      {"a\r\nb", "\"a\r\nb\""},
  };
  for (const auto& c : cases) EXPECT_EQ(field(c.text), c.written) << c.text;
}

TEST(CsvText, ATextASpreadsheetWouldRunIsGuardedByAnApostrophe) {
  const struct {
    std::string_view text;
    std::string_view written;
  } cases[] = {
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"=1+2", "'=1+2"},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"-", "'-"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"'=1", "''=1"},  // an apostrophe already there is kept, and one more put first
      {"''+x", "'''+x"},
      {"'abc", "'abc"},  // no formula after it: as it is
      {"'", "'"},
      {"a=b", "a=b"},
      {"叶平", "叶平"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(guarded(c.text), c.written) << c.text;
}

// Every text of up to five bytes from the bytes that matter, guarded and
// read back, is itself again: the guard loses nothing and adds nothing.
TEST(CsvText, EveryGuardedTextReadsBackAsItWas) {
  constexpr std::string_view kBytes = "'=+-@\ta";
  std::vector<std::string> texts = {""};
  for (std::size_t length = 1, from = 0; length <= 5; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i)
      for (const char byte : kBytes) texts.push_back(texts[i] + byte);
    from = to;
  }
  for (const std::string& text : texts) {
    const std::string written = needsFormulaGuard(text) ? "'" + text : text;
    EXPECT_EQ(unguardedText(written), text) << text;
  }
}

TEST(CsvText, TheDelimiterIsTheMarkThatMakesARecordsFieldsOfTheFirstLine) {
  const struct {
    std::string_view text;
    CsvDelimiter delimiter;
  } cases[] = {
      {"学号,姓名,性别,语文,数学,英语,总分\r\n", CsvDelimiter::kComma},
      {"1001,叶平,女,90,85,77\n", CsvDelimiter::kComma},
      {"学号;姓名;性别;语文;数学;英语\n", CsvDelimiter::kSemicolon},
      {"1001;\"张,三\";女;90;85;77;252\n", CsvDelimiter::kSemicolon},  // the comma is quoted
      {"1001\t张,三\t女\t90\t85\t77\t252\n", CsvDelimiter::kTab},
      {"1001 叶平 女 90 85 77 252\n", CsvDelimiter::kSpace},
      {"1001 张,三 女 90 85 77 252\n", CsvDelimiter::kSpace},  // one comma: two fields
      {"\n\n  \n1001 叶平 女 90 85 77 252\n", CsvDelimiter::kSpace},
      {"\"学号\nx\",b,c,d,e,f\n", CsvDelimiter::kComma},  // a line end within quotes
      {"a;b\n", CsvDelimiter::kSemicolon},
      {"", CsvDelimiter::kComma},
  };
  for (const auto& c : cases) EXPECT_EQ(detectDelimiter(c.text), c.delimiter) << c.text;
}

struct Row {
  long line;
  std::vector<std::string> cells;
  bool badQuote = false;

  friend bool operator==(const Row&, const Row&) = default;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << "line " << row.line << (row.badQuote ? " (bad quote)" : "") << ":";
  for (const std::string& cell : row.cells) *out << " [" << cell << "]";
}

std::vector<Row> rowsOf(std::string_view text, CsvDelimiter delimiter) {
  std::vector<Row> rows;
  for (const CsvRow& row : splitCsv(text, delimiter)) rows.push_back({row.line, row.cells, row.badQuote});
  return rows;
}

TEST(CsvText, RowsAreSplitWithTheirLines) {
  constexpr CsvDelimiter kComma = CsvDelimiter::kComma;
  const struct {
    std::string_view text;
    CsvDelimiter delimiter;
    std::vector<Row> rows;
  } cases[] = {
      {"a,b\r\nc,d\r\n", kComma, {{1, {"a", "b"}}, {2, {"c", "d"}}}},
      {"a,b\nc,d", kComma, {{1, {"a", "b"}}, {2, {"c", "d"}}}},    // LF, and no line end at the end
      {"a,b\rc,d\r", kComma, {{1, {"a", "b"}}, {2, {"c", "d"}}}},  // lone CRs
      {"a,,\n", kComma, {{1, {"a", "", ""}}}},                     // empty cells kept
      {"\n,,,\n \t\na\n", kComma, {{4, {"a"}}}},                   // empty and blank rows left out
      {"\"张,三\",\"O\"\"Neil\"\n", kComma, {{1, {"张,三", "O\"Neil"}}}},
      {"\"a\r\nb\",c\nd\n", kComma, {{1, {"a\r\nb", "c"}}, {3, {"d"}}}},  // a line end within a cell
      {"\"\",a\n", kComma, {{1, {"", "a"}}}},
      {" \"a\",b\n", kComma, {{1, {" \"a\"", "b"}}}},  // a quote not first is a byte like others
      {"a\"b,c\n", kComma, {{1, {"a\"b", "c"}}}},
      {"\"a\"x,b\n", kComma, {{1, {"ax", "b"}, true}}},     // text after the closing quote
      {"\"ab,c\nd\n", kComma, {{1, {"ab,c\nd\n"}, true}}},  // never closed
      {"a;b,c;d\n", CsvDelimiter::kSemicolon, {{1, {"a", "b,c", "d"}}}},
      {"a\tb c\t\n", CsvDelimiter::kTab, {{1, {"a", "b c", ""}}}},
      {"1001  叶平\t女 90\r\n\r\n1002 \"x y\"\n",
       CsvDelimiter::kSpace,
       {{1, {"1001", "叶平", "女", "90"}}, {3, {"1002", "\"x", "y\""}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(rowsOf(c.text, c.delimiter), c.rows) << c.text;
}

}  // namespace
