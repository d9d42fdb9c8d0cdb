// The text of a CSV file, as spreadsheets write and read it (RFC 4180):
// fields between delimiters, a field that holds the delimiter, a quote or a
// line end written between quotes with each quote doubled, rows ended by
// CR LF (a lone LF or CR read as well). Pure functions of bytes: a field's
// bytes are never looked into but for these ASCII marks, which no byte of a
// UTF-8 or GB character can be, so a file in either encoding is split alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The byte-order mark of UTF-8, by which Excel and WPS know a CSV file
/// opened with a double click for UTF-8 rather than the system's code page.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

/// The line end of every row a CSV file is written with.
inline constexpr std::string_view kCsvLineEnd = "\r\n";

/// Appends `field` to `out` as one field of a row delimited by commas:
/// between quotes, each quote doubled, when it holds a comma, a quote, a CR
/// or an LF; as it is otherwise.
void appendCsvField(std::string& out, std::string_view field);

/// True when a spreadsheet would take a cell of text `text` for a formula
/// (it begins with "=", "+", "-" or "@", or a tab or CR before one), or
/// `text` begins with apostrophes before such a start: the texts that
/// `guardedText` marks.
bool needsFormulaGuard(std::string_view text);

/// Appends the text `text`, a name or a sex, as `appendCsvField` does, but
/// guarded against being run as a formula by the spreadsheet that opens the
/// file (a name "=HYPERLINK(...)"): one apostrophe put first when
/// `needsFormulaGuard` holds. A spreadsheet shows the apostrophe, and runs
/// nothing; `unguardedText` takes it away again, so that such a name comes
/// back as it was.
void appendGuardedText(std::string& out, std::string_view text);

/// `cell` without the apostrophe that `appendGuardedText` put first: the
/// cell less its first byte when it is an apostrophe and the rest needs the
/// guard; `cell` itself otherwise.
std::string_view unguardedText(std::string_view cell);

/// One row of a CSV file: its cells, unquoted, and where it is.
struct CsvRow {
  long line = 0;                        ///< the line, from 1, that the row starts on
  std::vector<std::string> cells = {};  ///< the row's fields, quotes taken away and doubled quotes made one
  /// Set when a quoted field of the row is not closed before the file ends,
  /// or has text after its closing quote: the row is damaged.
  bool badQuote = false;
};

/// How the fields of a file's rows are delimited.
enum class CsvDelimiter {
  kComma,      ///< ","
  kSemicolon,  ///< ";", as Excel writes CSV where the comma is the decimal mark
  kTab,        ///< a tab, as spreadsheets write "text" files
  kSpace,      ///< runs of spaces and tabs, unquoted: the data file's own format
};

/// The delimiter of `text`, judged by its first line that holds anything:
/// the comma, semicolon or tab that splits it into the most fields outside
/// quotes (on a tie the comma, then the semicolon), when that makes six
/// fields or more (a record's six, with or without its total); otherwise
/// runs of blanks when they make six or more, as in the data file; otherwise
/// the mark of the most fields, or the comma.
CsvDelimiter detectDelimiter(std::string_view text);

/// The delimiter that the first line of `text` names, when that line is
/// "sep=," "sep=;" or "sep=" and a tab, the hint Excel writes and reads
/// before a file's rows; the length of that line with its line end is
/// `lineSize`. Nothing when it has none.
std::optional<CsvDelimiter> namedDelimiter(std::string_view text, std::size_t& lineSize);

/// Splits `text` into rows of cells by `delimiter`. Rows that hold nothing
/// but empty or blank cells (blank lines, and the ",,,,," a spreadsheet writes for
/// an empty row) are left out. With kSpace, quotes are bytes like others
/// and a row is its line's blank-separated words.
std::vector<CsvRow> splitCsv(std::string_view text, CsvDelimiter delimiter);
