// Rosters: the records written as CSV for a spreadsheet, and rosters read
// back, in every encoding and delimiter a spreadsheet saves, each row
// checked as the add screen checks what is typed; the encoding of a roster
// without a mark decided against the name corpus; and a roster added to
// the list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "name_corpus.h"
#include "records/node.h"
#include "records/roster_export.h"
#include "records/roster_import.h"
#include "records/text_codec.h"
#include "toolkit.h"

namespace {

constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
constexpr TextEncoding kGb18030 = TextEncoding::kGb18030;
// U+FEFF as UTF-8 writes it. An export has to begin with these three bytes, and an import is
// tested both with them and without.
constexpr std::string_view kMark = "\xEF\xBB\xBF";
// Ends in CR LF, so a test of another line end has to spell the header out again instead of using
// this one.
constexpr std::string_view kHeader = "学号,姓名,性别,语文,数学,英语,总分\r\n";

// Where the conversion fails the result is a plain text that matches no expected value, so the
// comparison using it fails instead of an empty optional being read.
std::string gbk(std::string_view utf8) { return byIconv("GB18030", "UTF-8", utf8).value_or("(no GB)"); }

// A list of `records`, their words in `encoding`, freed with the object.
class RecordList {
 public:
  // The tail starts at the head, which carries no record of its own, so the first record needs no
  // special case and an empty vector leaves a head whose next is null. Records keep the order of
  // the vector. Each one is taken by value because its words are converted in place.
  RecordList(const std::vector<Fields>& records, TextEncoding encoding) {
    Node* tail = &head_;
    for (Fields record : records) {
      // GB18030 and GBK both take this branch and get the same GB18030 bytes, so a test that asks
      // for GBK should keep to characters GBK has.
      if (encoding != kUtf8) {
        record.name = gbk(record.name);
        record.sex = gbk(record.sex);
      }
      tail->next = new Node(nodeOf(record));
      tail = tail->next;
      // Ends the list after each append, so it is closed whatever nodeOf left in next.
      tail->next = nullptr;
    }
  }
  // Frees whatever is linked at that moment, which after mergeRoster includes the nodes the merge
  // added as well as those made in the constructor.
  ~RecordList() { freeRecords(head_); }
  // A copy would share the nodes, and both destructors would free them.
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;

  Node& head() { return head_; }

 private:
  Node head_{};
};

// Here `encoding` says how the words are stored in the list; the returned bytes are UTF-8
// whichever is given. The check inside is an EXPECT because an ASSERT, which returns without a
// value, does not compile in a function that returns a string.
std::string exported(const std::vector<Fields>& records, TextEncoding encoding,
                     std::string_view lineEnd = "\r\n") {
  RecordList list(records, encoding);
  std::string out;
  EXPECT_EQ(formatRoster(&list.head(), encoding, lineEnd,
                         [&out](std::string_view bytes) {
                           // The output may come in several blocks, so each is appended. Returning
                           // 0 tells formatRoster to go on.
                           out.append(bytes);
                           return 0;
                         }),
            0);
  return out;
}

// Each row after the first tries one rule of the writer: a comma inside a word, a quote inside a
// word, a word a spreadsheet would take for a formula, and last negative numbers and the largest
// int. The last total is a true sum: -1 + 0 + 2147483647 = 2147483646.
const std::vector<Fields> kClass = {
    {1001, "叶平", "女", 90, 85, 77, 252},
    {1002, "张,三", "男", 60, 70, 80, 210},
    {1003, "O\"Neil", "M", 1, 2, 3, 6},
    {1004, "=1+2", "F", 1, 1, 1, 3},
    {-7, "-", "@x", -1, 0, 2147483647, 2147483646},
};

// What kClass must become, in the same order. A word with a comma is quoted, a quote inside is
// doubled, and a word starting with =, - or @ gets an apostrophe in front. The guard is for words
// only: the numbers -7 and -1 stay bare.
const std::string kClassRows =
    "1001,叶平,女,90,85,77,252\r\n"
    "1002,\"张,三\",男,60,70,80,210\r\n"
    "1003,\"O\"\"Neil\",M,1,2,3,6\r\n"
    "1004,'=1+2,F,1,1,1,3\r\n"
    "-7,'-,'@x,-1,0,2147483647,2147483646\r\n";

TEST(RosterExport, IsUtf8WithItsMarkAHeaderRowAndOneQuotedRowARecordWhateverTheFilesEncoding) {
  const std::string expected = std::string(kMark) + std::string(kHeader) + kClassRows;
  EXPECT_EQ(exported(kClass, kUtf8), expected);
  EXPECT_EQ(exported(kClass, kGb18030), expected);
  EXPECT_EQ(exported(kClass, TextEncoding::kGbk), expected);
  // An empty list still gives the mark and the header.
  EXPECT_EQ(exported({}, kUtf8), std::string(kMark) + std::string(kHeader));
  // The line end asked for applies to the header as well as to the rows.
  EXPECT_EQ(exported({{1, "A", "F", 1, 2, 3, 6}}, kUtf8, "\n"),
            std::string(kMark) + "学号,姓名,性别,语文,数学,英语,总分\n1,A,F,1,2,3,6\n");
}

// A stored word with a byte that forms no character of its file's encoding
// is written with U+FFFD in its place: a roster is UTF-8, always.
TEST(RosterExport, ABrokenByteOfAWordIsWrittenAsTheReplacementCharacter) {
  const std::string head = std::string(kMark) + std::string(kHeader);
  RecordList utf8({{1, "ab\xFF", "\xE5\xA5", 1, 2, 3, 6}}, kUtf8);  // a stray byte, a cut character
  std::string out;
  formatRoster(&utf8.head(), kUtf8, "\r\n", [&out](std::string_view bytes) {
    out.append(bytes);
    return 0;
  });
  // One U+FFFD for each broken byte, not for each broken character: the stray byte gives one, the
  // two bytes of the cut character give two.
  EXPECT_EQ(out, head + "1,ab\xEF\xBF\xBD,\xEF\xBF\xBD\xEF\xBF\xBD,1,2,3,6\r\n");
  // Built by hand because RecordList converts from UTF-8 and could not hold a broken GB word.
  // Value initialization matters: copy writes no terminator, so the zeros already in the arrays
  // end the words, and they also give the scores of 0 and the null next. Both nodes are on the
  // stack and must not reach freeRecords.
  Node gb{};
  gb.id = 2;
  std::string("\xD2\xB6\x81").copy(gb.name, 3);  // 叶 and a lead byte with no trail
  std::string("\xC5\xAE").copy(gb.sex, 2);       // 女
  Node head2{};
  head2.next = &gb;
  out.clear();
  formatRoster(&head2, kGb18030, "\r\n", [&out](std::string_view bytes) {
    out.append(bytes);
    return 0;
  });
  EXPECT_EQ(out, head + "2,叶\xEF\xBF\xBD,女,0,0,0,0\r\n");
}

TEST(RosterExport, AFailedWriteStopsIt) {
  // A row takes 22 bytes here, so 20000 of them make about 440000, enough for the writer to hand
  // over more than one block. A much shorter list could fit in one, and the second call would
  // never come.
  RecordList list(std::vector<Fields>(20000, {1, "叶平", "女", 1, 2, 3, 6}), kUtf8);
  int blocks = 0;
  // The sink accepts the first block and refuses the second. Its nonzero result must come back
  // unchanged, and a count of 2 shows that no block was offered after the refusal.
  EXPECT_EQ(formatRoster(&list.head(), kUtf8, "\r\n",
                         [&blocks](std::string_view) { return ++blocks == 2 ? 28 : 0; }),
            28);
  EXPECT_EQ(blocks, 2);
}

// What reading a roster gave, its words in UTF-8.
struct Read {
  TextEncoding encoding;
  CsvDelimiter delimiter;
  bool header;
  std::vector<Fields> records;
  std::vector<std::string> problems;  // "line fault field 'cell' value other"
};

// Fault and field are written as the numbers of their enumerators. Expected and actual problems
// both pass through here, so renumbering an enum changes both sides alike, and a failed comparison
// prints as readable text.
std::string problemText(const RosterProblem& p) {
  return std::to_string(p.line) + " " + std::to_string(static_cast<int>(p.fault)) + " " +
         std::to_string(static_cast<int>(p.field)) + " '" + p.cell + "' " + std::to_string(p.value) + " " +
         std::to_string(p.other);
}

// `file` is the encoding of the data file the roster is read into, not that of `bytes`, which
// readRoster decides and reports in `encoding`. The words of the records come back in the data
// file's encoding and are turned into UTF-8 here, so that one expected value serves both. The
// cells of problems are compared as they come.
Read readBack(std::string_view bytes, TextEncoding file) {
  const RosterRead read = readRoster(bytes, file);
  Read result{read.encoding, read.delimiter, read.header, {}, {}};
  for (const RosterRecord& record : read.records) {
    Fields fields = fieldsOf(record.record);
    fields.name = utf8Text(fields.name, file);
    fields.sex = utf8Text(fields.sex, file);
    result.records.push_back(fields);
  }
  for (const RosterProblem& problem : read.problems) result.problems.push_back(problemText(problem));
  return result;
}

// "line fault field 'cell' value other", as `problemText` writes it.
std::string problem(long line, RosterFault fault, FieldId field = FieldId::kId, std::string_view cell = "",
                    std::int64_t value = 0, std::int64_t other = 0) {
  // The braces fill RosterProblem by position, so the order of its members must stay line, fault,
  // field, cell, value, other.
  return problemText({line, fault, field, std::string(cell), value, other});
}

// The total is the sum of the scores, 90 + 85 + 77 = 252, so the same value is expected from
// rosters that carry a total and from those that leave it to be computed.
const Fields kYe = {1001, "叶平", "女", 90, 85, 77, 252};
const Fields kZhang = {1002, "张,三", "男", 60, 70, 80, 210};

TEST(RosterImport, ReadsEveryEncodingAndDelimiterASpreadsheetSaves) {
  constexpr CsvDelimiter kComma = CsvDelimiter::kComma;
  const std::string rows = "1001,叶平,女,90,85,77,252\r\n1002,\"张,三\",男,60,70,80,210\r\n";
  // The name with a comma needs no quotes here, since the comma is not the delimiter. Lines end in
  // a bare LF, where `rows` has CR LF.
  const std::string tabbed =
      "学号\t姓名\t性别\t语文\t数学\t英语\t总分\n1001\t叶平\t女\t90\t85\t77\t252\n"
      "1002\t张,三\t男\t60\t70\t80\t210\n";
  // The guard of a name is undone only where the export would have put it: '=1+2 reads as =1+2 and
  // ''@x as '@x, while 'abc keeps its apostrophe. A computed total wraps as a 32-bit int does:
  // 2147483647 + 1 + 0 gives -2147483648. Columns with an unknown name are passed over, and rows
  // of nothing but blanks or delimiters are neither records nor problems.
  const struct {
    std::string name;
    std::string bytes;
    // Often the other family than the roster's, so that a reader which merely assumed the data
    // file's encoding would fail the case.
    TextEncoding file;
    // UTF-16 input is reported as kUtf8. In the data file's own format a total is kept even when
    // it disagrees: 60, 70 and 80 stay with 999, where a delimited roster would get
    // kTotalDisagrees.
    Read read;
  } cases[] = {
      {"UTF-8 with its mark",
       std::string(kMark) + std::string(kHeader) + rows,
       kGb18030,
       {kUtf8, kComma, true, {kYe, kZhang}, {}}},
      {"UTF-8 without", std::string(kHeader) + rows, kGb18030, {kUtf8, kComma, true, {kYe, kZhang}, {}}},
      {"GBK, as Excel saves it",
       gbk(std::string(kHeader) + rows),
       kUtf8,
       {kGb18030, kComma, true, {kYe, kZhang}, {}}},
      {"GBK, into a GB file",
       gbk(std::string(kHeader) + rows),
       kGb18030,
       {kGb18030, kComma, true, {kYe, kZhang}, {}}},
      {"UTF-16, tab-separated, as Excel's Unicode text",
       utf16File(false, tabbed),
       kUtf8,
       {kUtf8, CsvDelimiter::kTab, true, {kYe, kZhang}, {}}},
      {"UTF-16 big-endian",
       utf16File(true, tabbed),
       kUtf8,
       {kUtf8, CsvDelimiter::kTab, true, {kYe, kZhang}, {}}},
      {"GBK, tab-separated", gbk(tabbed), kUtf8, {kGb18030, CsvDelimiter::kTab, true, {kYe, kZhang}, {}}},
      {"semicolons",
       "学号;姓名;性别;语文;数学;英语\n1001;叶平;女;90;85;77\n1002;张,三;男;60;70;80\n",
       kUtf8,
       {kUtf8, CsvDelimiter::kSemicolon, true, {kYe, kZhang}, {}}},
      {"English names in another order, no total, and a column of its own",
       "Name,ID,Class,Gender,English,Mathematics,Chinese\n叶平,1001,3,女,77,85,90\n",
       kUtf8,
       {kUtf8, kComma, true, {kYe}, {}}},
      {"no header: the data file's columns", rows, kUtf8, {kUtf8, kComma, false, {kYe, kZhang}, {}}},
      {"no header and no total", "1001,叶平,女,90,85,77\n", kUtf8, {kUtf8, kComma, false, {kYe}, {}}},
      {"the data file's own format",
       "1001 叶平 女 90 85 77 252\r\n\r\n1002 张,三 男 60 70 80 999\n",
       kUtf8,
       {kUtf8, CsvDelimiter::kSpace, false, {kYe, {1002, "张,三", "男", 60, 70, 80, 999}}, {}}},
      {"the data file's own format in GBK",
       gbk("1001 叶平 女 90 85 77 252\n"),
       kUtf8,
       {kGb18030, CsvDelimiter::kSpace, false, {kYe}, {}}},
      {"blanks around cells, blank rows, an empty file's header",
       "\n 1001 , 叶平 ,女,90 ,85,77\n,,,,,,\n",
       kUtf8,
       {kUtf8, kComma, false, {kYe}, {}}},
      {"a guarded name",
       "1,'=1+2,'-,1,1,1\n2,'abc,F,1,1,1\n3,''@x,F,1,1,1\n",
       kUtf8,
       {kUtf8,
        kComma,
        false,
        {{1, "=1+2", "-", 1, 1, 1, 3}, {2, "'abc", "F", 1, 1, 1, 3}, {3, "'@x", "F", 1, 1, 1, 3}},
        {}}},
      {"extremes",
       "-2147483648,A,F,2147483647,1,0\n",
       kUtf8,
       {kUtf8, kComma, false, {{-2147483648LL, "A", "F", 2147483647, 1, 0, -2147483648LL}}, {}}},
      {"Excel's line that names the delimiter",
       "sep=;\r\n学号;姓名;性别;语文;数学;英语\r\n1001;叶平;女;90;85;77\r\n",
       kUtf8,
       {kUtf8, CsvDelimiter::kSemicolon, true, {kYe}, {}}},
      {"a header alone", std::string(kHeader), kUtf8, {kUtf8, kComma, true, {}, {}}},
      {"nothing", "", kUtf8, {kUtf8, kComma, false, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = readBack(c.bytes, c.file);
    EXPECT_EQ(read.encoding, c.read.encoding);
    EXPECT_EQ(read.delimiter, c.read.delimiter);
    EXPECT_EQ(read.header, c.read.header);
    EXPECT_EQ(read.records, c.read.records);
    EXPECT_EQ(read.problems, c.read.problems);
  }
}

TEST(RosterImport, EveryBadRowIsNamedWithItsLineAndWhy) {
  // One byte more than the 99 a name can hold.
  const std::string longName(100, 'x');
  const struct {
    std::string name;
    std::string bytes;
    std::vector<std::string> problems;
    // Good rows are kept beside bad ones: in the first case only the first row with id 7 passes. A
    // bad header leaves no records at all, and a quote never closed takes the rest of the roster
    // with it, so the good row after it is not read.
    std::size_t records;
  } cases[] = {
      {"the add screen's checks",
       "学号,姓名,性别,语文,数学,英语,总分\n"
       "1,A,F,x,1,1\n"
       "2,A,F,1,99999999999,1\n"
       "3,A B,F,1,1,1\n"
       "4,,F,1,1,1\n"
       "5,A,F,1.5,1,1\n"
       "6,A,F,1,1,1,4\n"
       "7,A,F,1,1,1,3\n"
       "7,B,F,1,1,1,3\n"
       "8,\"A\nB\",F,1,1,1\n"
       "9,A,F,1,1\n"
       "10," +
           longName +
           ",F,1,1,1\n"
           "11,A,\"F\"x,1,1,1\n"
           "12,A,\xFF,1,1,1\n",
       {problem(2, RosterFault::kNotANumber, FieldId::kChinese, "x"),
        problem(3, RosterFault::kOutOfRange, FieldId::kMath, "99999999999"),
        problem(4, RosterFault::kHasSpace, FieldId::kName, "A B", 99),
        problem(5, RosterFault::kMissing, FieldId::kName, "", 99),
        problem(6, RosterFault::kNotANumber, FieldId::kChinese, "1.5"),
        problem(7, RosterFault::kTotalDisagrees, FieldId::kId, "", 4, 3),
        problem(9, RosterFault::kRepeatedId, FieldId::kId, "", 7, 8),
        problem(10, RosterFault::kHasSpace, FieldId::kName, "A\nB", 99),
        problem(12, RosterFault::kMissing, FieldId::kEnglish),
        problem(13, RosterFault::kTooLong, FieldId::kName, std::string(60, 'x'), 99),
        problem(14, RosterFault::kBadQuote),
        problem(15, RosterFault::kNotText, FieldId::kSex, "\xEF\xBF\xBD", 11)},
       1},
      {"a header without a column",
       "id,name,sex,math,english\n1,A,F,1,1\n",
       {problem(1, RosterFault::kMissingColumn, FieldId::kChinese)},
       0},
      {"a header with one twice",
       "学号,姓名,性别,语文,数学,英语,Math\n",
       {problem(1, RosterFault::kRepeatedColumn, FieldId::kMath)},
       0},
      {"rows of the wrong length",
       "1,A,F,1,1,1,3,9\n2,A\n",
       {problem(1, RosterFault::kColumnCount, FieldId::kId, "", 8),
        problem(2, RosterFault::kColumnCount, FieldId::kId, "", 2)},
       0},
      {"after Excel's line that names the delimiter, the lines are the file's",
       "sep=,\n1,A,F,x,1,1\n",
       {problem(2, RosterFault::kNotANumber, FieldId::kChinese, "x")},
       0},
      {"a quote never closed",
       "1,A,F,1,1,1\n2,\"A,F,1,1,1\n3,B,F,1,1,1\n",
       {problem(2, RosterFault::kBadQuote)},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RosterRead read = readRoster(c.bytes, kUtf8);
    std::vector<std::string> problems;
    for (const RosterProblem& p : read.problems) problems.push_back(problemText(p));
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(read.records.size(), c.records);
  }
}

// A name too long for its field is a fault in the data file's encoding:
// 33 hanzi take 99 bytes of UTF-8 and fit, 34 do not; in GB they take 66
// and 68 and both fit.
TEST(RosterImport, TheLimitsAreTheStoredOnesInTheDataFilesEncoding) {
  std::string fits;
  for (int i = 0; i < 33; ++i) fits += "叶";
  const std::string over = fits + "叶";
  const std::string roster = "1," + fits + ",F,1,1,1\n2," + over + ",F,1,1,1\n";
  EXPECT_EQ(
      readBack(roster, kUtf8).problems,
      std::vector<std::string>{problem(2, RosterFault::kTooLong, FieldId::kName, over.substr(0, 60), 99)});
  // The same roster, still UTF-8, is measured after conversion, so the longer name passes at 68
  // bytes.
  EXPECT_EQ(readBack(roster, kGb18030).problems, std::vector<std::string>{});
  // The sex field holds 11 bytes; this is the longest that fits, and the next check is one over.
  EXPECT_EQ(readBack("1,A," + std::string(11, 'm') + ",1,1,1\n", kUtf8).problems, std::vector<std::string>{});
  EXPECT_EQ(
      readBack("1,A," + std::string(12, 'm') + ",1,1,1\n", kUtf8).problems,
      std::vector<std::string>{problem(1, RosterFault::kTooLong, FieldId::kSex, std::string(12, 'm'), 11)});
  // A Latin name in a GB file: converted, as a word typed at a UTF-8 console is.
  EXPECT_EQ(readBack("1,José,F,1,1,1\n", kGb18030).records,
            (std::vector<Fields>{{1, "José", "F", 1, 1, 1, 3}}));
}

// What the export writes, the import reads back as it was, in either
// encoding of the data file.
TEST(RosterImport, ReadsBackWhatTheExportWrote) {
  std::vector<Fields> records = kClass;
  // An apostrophe before = needs a second one on export. Written as it stands, '=x would be taken
  // for a guarded word and read back as =x.
  records.push_back({5, "'=x", "''", 0, 0, 0, 0});
  records.push_back({6, "José", "Zoë", 1, 2, 3, 6});
  // A name of exactly the longest length, and a word that is nothing but a quote.
  records.push_back({7, std::string(99, 'n'), "\"", 1, 2, 3, 6});
  for (const TextEncoding file : {kUtf8, kGb18030}) {
    // `file` is given twice on purpose: the list stores its words in that encoding, and the import
    // must return them in the same one.
    const Read read = readBack(exported(records, file), file);
    EXPECT_TRUE(read.header);
    EXPECT_EQ(read.problems, std::vector<std::string>{});
    EXPECT_EQ(read.records, records);
  }
}

// Every record of the name corpus, each name with each sex, in a roster of
// its own without a mark or a header, in UTF-8 and in GBK, read back into a
// data file of the other family: so that even evidence, which the data
// file's family decides, decides none of them.
TEST(RosterImport, TheEncodingOfARosterWithoutAMarkIsDecidedRightForEveryNameOfTheCorpus) {
  std::vector<std::string> misread;
  long rosters = 0;
  for (const std::string& name : corpusNames()) {
    for (const std::string& sex : corpusSexes()) {
      // The digits and commas are the same bytes in both encodings, so only the name and the sex
      // can tell them apart.
      const std::string row = "1," + name + "," + sex + ",1,2,3\r\n";
      const Fields expected{1, name, sex, 1, 2, 3, 6};
      for (const TextEncoding roster : {kUtf8, TextEncoding::kGbk}) {
        const std::optional<std::string> bytes = typedIn(row, roster);
        if (!bytes) continue;  // GBK has no "ë"
        ++rosters;
        const TextEncoding file = roster == kUtf8 ? kGb18030 : kUtf8;
        const Read read = readBack(*bytes, file);
        // A wrong decision shows as changed words or a missing record, so comparing the records is
        // enough. Names are collected, not checked one by one, so that one run lists every
        // misread.
        if (read.records != std::vector<Fields>{expected}) misread.push_back(name + " " + sex);
      }
    }
  }
  // Without this an empty or shortened corpus would leave nothing misread and the test would pass
  // having checked little.
  EXPECT_GT(rosters, 40000);
  EXPECT_EQ(misread, std::vector<std::string>{});
}

TEST(RosterImport, ClashesAreTheNumbersTheListHasAndAMergeReplacesThemInPlace) {
  // Two records share the number 2, to show that only the first of them counts as the clash and is
  // replaced.
  RecordList list({{1, "A", "F", 1, 1, 1, 3}, {2, "B", "M", 2, 2, 2, 6}, {2, "B2", "M", 0, 0, 0, 0}}, kUtf8);
  const RosterRead read =
      readRoster("学号,姓名,性别,语文,数学,英语\n9,X,F,1,1,1\n2,Y,F,5,5,5\n8,Z,M,0,0,1\n", kUtf8);
  ASSERT_EQ(read.problems.size(), 0u);
  const std::vector<RosterClash> clashes = findClashes(&list.head(), read.records);
  // An ASSERT, because the lines below index the first clash.
  ASSERT_EQ(clashes.size(), 1u);
  EXPECT_EQ(clashes[0].line, 3);
  EXPECT_EQ(clashes[0].id, 2);
  // Has to come before the merge: `stored` points into the list, and once new nodes are put in
  // front, this path from the head leads to another record.
  EXPECT_EQ(clashes[0].stored, list.head().next->next);  // the first with it, as a search finds it

  // Numbers 9 and 8 are new and go in front; number 2 overwrites B with Y, whose total is computed
  // as 5 + 5 + 5 = 15. B2 stays as it was, though it has the same number.
  const RosterMerge merge = mergeRoster(&list.head(), read.records);
  EXPECT_FALSE(merge.outOfMemory);
  EXPECT_EQ(merge.added, 2);
  EXPECT_EQ(merge.replaced, 1);
  // The new ones first, in the roster's order; the replaced one where it was.
  EXPECT_EQ(recordsOf(list.head()), (std::vector<Fields>{{9, "X", "F", 1, 1, 1, 3},
                                                         {8, "Z", "M", 0, 0, 1, 1},
                                                         {1, "A", "F", 1, 1, 1, 3},
                                                         {2, "Y", "F", 5, 5, 5, 15},
                                                         {2, "B2", "M", 0, 0, 0, 0}}));
}

}  // namespace
