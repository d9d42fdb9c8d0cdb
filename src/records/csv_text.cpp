#include "records/csv_text.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

bool endsLine(char byte) { return byte == '\r' || byte == '\n'; }

bool blank(char byte) { return byte == ' ' || byte == '\t'; }

// Takes the line end at `at` of `text` (CR LF, LF or CR), if one is there.
// Returns true when it took one.
bool takeLineEnd(std::string_view text, std::size_t& at) {
  if (at >= text.size() || !endsLine(text[at])) return false;
  if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
  ++at;
  return true;
}

char delimiterByte(CsvDelimiter delimiter) {
  switch (delimiter) {
    case CsvDelimiter::kComma:
      return ',';
    case CsvDelimiter::kSemicolon:
      return ';';
    case CsvDelimiter::kTab:
    case CsvDelimiter::kSpace:
      break;
  }
  return '\t';
}

// Reads the quoted field that starts after the quote at `at`, into `cell`,
// counting the line ends within it in `line`; leaves `at` after its closing
// quote. Returns false when the file ends before the field is closed.
bool readQuoted(std::string_view text, std::size_t& at, std::string& cell, long& line) {
  while (at < text.size()) {
    const char byte = text[at];
    if (byte == '"') {
      if (at + 1 < text.size() && text[at + 1] == '"') {
        cell.push_back('"');
        at += 2;
        continue;
      }
      ++at;
      return true;
    }
    if (endsLine(byte)) {
      const std::size_t start = at;
      takeLineEnd(text, at);
      cell.append(text.substr(start, at - start));
      ++line;
      continue;
    }
    cell.push_back(byte);
    ++at;
  }
  return false;
}

// Reads one row delimited by `mark` from `at`, its first line being `line`;
// leaves `at` after its line end and `line` on the line after it.
CsvRow readDelimitedRow(std::string_view text, std::size_t& at, long& line, char mark) {
  CsvRow row;
  row.line = line;
  for (;;) {
    std::string cell;
    if (at < text.size() && text[at] == '"') {
      ++at;
      if (!readQuoted(text, at, cell, line)) row.badQuote = true;
      // Text after the closing quote is no part of RFC 4180's field: kept,
      // but the row is damaged.
      for (; at < text.size() && text[at] != mark && !endsLine(text[at]); ++at) {
        row.badQuote = true;
        cell.push_back(text[at]);
      }
    } else {
      const std::size_t start = at;
      while (at < text.size() && text[at] != mark && !endsLine(text[at])) ++at;
      cell.assign(text.substr(start, at - start));
    }
    row.cells.push_back(std::move(cell));
    if (at < text.size() && text[at] == mark) {
      ++at;
      continue;
    }
    if (takeLineEnd(text, at)) ++line;
    return row;
  }
}

// Reads one line of blank-separated words from `at`, as `readDelimitedRow`.
CsvRow readSpacedRow(std::string_view text, std::size_t& at, long& line) {
  CsvRow row;
  row.line = line;
  while (at < text.size() && !endsLine(text[at])) {
    if (blank(text[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < text.size() && !blank(text[at]) && !endsLine(text[at])) ++at;
    row.cells.emplace_back(text.substr(start, at - start));
  }
  if (takeLineEnd(text, at)) ++line;
  return row;
}

// The first line of `text` that holds more than blanks, from its start up
// to its line end outside quotes.
std::string_view firstLine(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (endsLine(text[at])) {
      start = at + 1;
    } else if (!blank(text[at])) {
      break;
    }
  }
  bool quoted = false;
  std::size_t end = start;
  for (; end < text.size(); ++end) {
    if (text[end] == '"') quoted = !quoted;
    if (!quoted && endsLine(text[end])) break;
  }
  return text.substr(start, end - start);
}

}  // namespace

void appendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (const char byte : field) {
    if (byte == '"') out.push_back('"');
    out.push_back(byte);
  }
  out.push_back('"');
}

bool needsFormulaGuard(std::string_view text) {
  const std::size_t start = text.find_first_not_of('\'');
  if (start == std::string_view::npos) return false;
  const char first = text[start];
  return first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
}

void appendGuardedText(std::string& out, std::string_view text) {
  if (!needsFormulaGuard(text)) {
    appendCsvField(out, text);
    return;
  }
  std::string guarded;
  guarded.reserve(text.size() + 1);
  guarded.push_back('\'');
  guarded.append(text);
  appendCsvField(out, guarded);
}

std::string_view unguardedText(std::string_view cell) {
  if (cell.starts_with('\'') && needsFormulaGuard(cell.substr(1))) return cell.substr(1);
  return cell;
}

CsvDelimiter detectDelimiter(std::string_view text) {
  const std::string_view line = firstLine(text);
  constexpr std::array<CsvDelimiter, 3> kMarks = {CsvDelimiter::kComma, CsvDelimiter::kSemicolon,
                                                  CsvDelimiter::kTab};
  std::array<std::size_t, 3> fields = {1, 1, 1};
  bool quoted = false;
  for (const char byte : line) {
    if (byte == '"') quoted = !quoted;
    if (quoted) continue;
    for (std::size_t i = 0; i < kMarks.size(); ++i) fields[i] += byte == delimiterByte(kMarks[i]) ? 1 : 0;
  }
  const auto most = static_cast<std::size_t>(std::max_element(fields.begin(), fields.end()) - fields.begin());
  if (fields[most] >= 6) return kMarks[most];
  std::size_t at = 0;
  long lineNumber = 1;
  if (readSpacedRow(line, at, lineNumber).cells.size() >= 6) return CsvDelimiter::kSpace;
  return kMarks[most];
}

std::optional<CsvDelimiter> namedDelimiter(std::string_view text, std::size_t& lineSize) {
  if (!text.starts_with("sep=") || text.size() < 5) return std::nullopt;
  std::optional<CsvDelimiter> named;
  switch (text[4]) {
    case ',':
      named = CsvDelimiter::kComma;
      break;
    case ';':
      named = CsvDelimiter::kSemicolon;
      break;
    case '\t':
      named = CsvDelimiter::kTab;
      break;
    default:
      return std::nullopt;
  }
  std::size_t at = 5;
  if (at < text.size() && !takeLineEnd(text, at)) return std::nullopt;
  lineSize = at;
  return named;
}

std::vector<CsvRow> splitCsv(std::string_view text, CsvDelimiter delimiter) {
  std::vector<CsvRow> rows;
  std::size_t at = 0;
  long line = 1;
  while (at < text.size()) {
    CsvRow row = delimiter == CsvDelimiter::kSpace
                     ? readSpacedRow(text, at, line)
                     : readDelimitedRow(text, at, line, delimiterByte(delimiter));
    const bool empty = std::ranges::all_of(
        row.cells, [](const std::string& cell) { return std::ranges::all_of(cell, blank); });
    if (!empty || row.badQuote) rows.push_back(std::move(row));
  }
  return rows;
}
