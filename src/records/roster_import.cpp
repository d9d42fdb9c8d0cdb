#include "records/roster_import.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "records/encoding_decision.h"
#include "records/roster_columns.h"
#include "records/text_codec.h"
#include "records/text_source.h"
#include "records/token_scanner.h"
#include "records/utf16_text.h"
#include "records/word_fit.h"

namespace {

// The most bytes of a cell a fault quotes.
constexpr std::size_t kQuotedCell = 60;

// Where each field's cell is in a row; kNone for a column not given.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
using ColumnPlaces = std::array<std::size_t, kFieldCount>;

// The roster's text and what it is in: UTF-16 made UTF-8 (its damage NUL
// bytes, which no cell may hold), a UTF-8 file without its mark, or the
// bytes as they are, their encoding yet to be decided.
struct RosterText {
  std::string decoded;
  std::string_view text;
  bool marked = false;  // by a mark: UTF-8 for certain
};

RosterText rosterText(std::string_view bytes) {
  RosterText result;
  if (const Utf16Order order = utf16MarkOrder(bytes); order != Utf16Order::kNone) {
    Utf16Decoder decoder(order);
    decoder.decode(bytes.substr(utf16Mark(order).size()), result.decoded);
    decoder.finish(result.decoded);
    result.text = result.decoded;
    result.marked = true;
    return result;
  }
  result.marked = bytes.starts_with(kUtf8Mark);
  result.text = result.marked ? bytes.substr(kUtf8Mark.size()) : bytes;
  return result;
}

// The encoding of an unmarked roster's cells, weighed as a data file's
// words are; even evidence, and none, give `even`. A file whose cells are
// partly of one reading alone and partly of the other is damaged: read as
// UTF-8, its GB cells are then named as faults.
TextEncoding decideRosterEncoding(const std::vector<CsvRow>& rows, TextEncoding even) {
  WordTally tally;
  for (const CsvRow& row : rows)
    for (const std::string& cell : row.cells) tally.count(cell, WordField::kName);
  if (tally.utf8Only > 0) return TextEncoding::kUtf8;
  if (tally.gbOnly > 0) return TextEncoding::kGb18030;
  if (tally.both == 0) return even;
  return likelierEncoding(tally.score, TextEncoding::kGb18030, even);
}

// `cell`, of `encoding`, in UTF-8 and cut short for a fault to quote.
std::string quoted(std::string_view cell, TextEncoding encoding) {
  std::string utf8 = utf8Text(cell, encoding);
  if (utf8.size() > kQuotedCell) utf8.resize(fitWord(utf8, kQuotedCell + 1, TextEncoding::kUtf8));
  return utf8;
}

// `cell` without the blanks around it.
std::string_view trimmed(std::string_view cell) {
  const std::size_t start = cell.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return cell.substr(start, cell.find_last_not_of(" \t") - start + 1);
}

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

// The field whose column `name` (UTF-8) names, if any.
std::optional<FieldId> columnNamed(std::string_view name) {
  name = trimmed(unguardedText(name));
  for (const RosterColumn& column : kRosterColumns) {
    if (name == column.chinese) return column.field;
    for (const std::string_view english : column.english)
      if (sameLetters(name, english)) return column.field;
  }
  return std::nullopt;
}

// The places of the columns that the header `row` names, its faults added
// to `problems`; nothing when `row` names none and is no header.
std::optional<ColumnPlaces> readHeader(const CsvRow& row, TextEncoding encoding,
                                       std::vector<RosterProblem>& problems) {
  ColumnPlaces places;
  places.fill(kNone);
  bool named = false;
  for (std::size_t at = 0; at < row.cells.size(); ++at) {
    const std::optional<FieldId> field = columnNamed(utf8Text(row.cells[at], encoding));
    if (!field) continue;
    named = true;
    std::size_t& place = places[static_cast<std::size_t>(*field)];
    if (place != kNone) {
      problems.push_back({.line = row.line, .fault = RosterFault::kRepeatedColumn, .field = *field});
      continue;
    }
    place = at;
  }
  if (!named) return std::nullopt;
  for (const RosterColumn& column : kRosterColumns) {
    if (column.field != FieldId::kTotal && places[static_cast<std::size_t>(column.field)] == kNone)
      problems.push_back({.line = row.line, .fault = RosterFault::kMissingColumn, .field = column.field});
  }
  return places;
}

// Reads `cell` as the add screen reads a number: one optionally signed
// decimal integer of 32 bits, with nothing but blanks around it.
std::optional<RosterFault> readNumber(std::string_view cell, std::int32_t& value) {
  TextSource source(cell);
  TokenScanner scanner(source, TextEncoding::kUtf8, cell.size() + 16, NulBytes::kDamage);
  switch (scanner.readInt(value)) {
    case ScanResult::kOk:
      return scanner.skipSpace() ? std::optional(RosterFault::kNotANumber) : std::nullopt;
    case ScanResult::kEnd:
      return RosterFault::kMissing;
    case ScanResult::kOutOfRange:
      return RosterFault::kOutOfRange;
    case ScanResult::kNotANumber:
    case ScanResult::kNul:
      break;
  }
  return RosterFault::kNotANumber;
}

// Reads `cell`, text of `from`, into the word field `stored` of `capacity`
// bytes, in `to`, as the add screen reads a word: one word, with nothing
// but blanks around it, whole.
std::optional<RosterFault> readWordCell(std::string_view cell, TextEncoding from, TextEncoding to,
                                        char* stored, std::size_t capacity) {
  if (!isTextOf(cell, from)) return RosterFault::kNotText;
  const std::optional<std::string> converted = convertWord(cell, from, to);
  if (!converted) return RosterFault::kNotText;
  TextSource source(*converted);
  TokenScanner scanner(source, to, converted->size() + 16, NulBytes::kDamage);
  bool cut = false;
  switch (scanner.readWord(stored, capacity, cut)) {
    case ScanResult::kOk:
      break;
    case ScanResult::kEnd:
      return RosterFault::kMissing;
    case ScanResult::kNul:
    case ScanResult::kNotANumber:
    case ScanResult::kOutOfRange:
      return RosterFault::kNotText;
  }
  if (scanner.atNul()) return RosterFault::kNotText;
  if (scanner.skipSpace()) return scanner.atNul() ? RosterFault::kNotText : RosterFault::kHasSpace;
  if (cut) return RosterFault::kTooLong;
  return std::nullopt;
}

// How the rows of one roster are read.
struct RowReading {
  ColumnPlaces places;
  TextEncoding encoding;  // the roster's
  TextEncoding file;      // the data file's
  bool guarded;           // its words may carry a guard against formulas
  bool keepTotal;         // a total given is kept as given
};

// Reads `row` into `record`. Returns false, its faults added to `problems`,
// when it is no record.
bool readRow(const CsvRow& row, const RowReading& reading, Node& record,
             std::vector<RosterProblem>& problems) {
  if (row.badQuote) {
    problems.push_back({.line = row.line, .fault = RosterFault::kBadQuote});
    return false;
  }
  const std::size_t before = problems.size();
  bool totalGiven = false;
  forEachField([&](auto index) {
    constexpr RecordField field = kRecordFields[decltype(index)::value];
    const std::size_t place = reading.places[decltype(index)::value];
    const std::string_view raw = place < row.cells.size() ? std::string_view(row.cells[place]) : "";
    // The total may be left out: its column missing, or its cell empty.
    if (field.kind == FieldKind::kTotal && (place == kNone || trimmed(raw).empty())) return;
    std::optional<RosterFault> fault;
    std::int64_t limit = 0;
    if constexpr (field.kind == FieldKind::kWord) {
      const std::string_view cell = reading.guarded ? unguardedText(trimmed(raw)) : raw;
      fault = readWordCell(cell, reading.encoding, reading.file, field.word(record), field.capacity);
      limit = static_cast<std::int64_t>(field.capacity - 1);
    } else {
      fault = readNumber(raw, record.*field.number);
      if constexpr (field.kind == FieldKind::kTotal) totalGiven = !fault;
    }
    if (fault)
      problems.push_back({.line = row.line,
                          .fault = *fault,
                          .field = field.id,
                          .cell = quoted(raw, reading.encoding),
                          .value = limit});
  });
  if (problems.size() > before) return false;
  const std::int32_t sum = computeTotal(record.chinese, record.math, record.english);
  if (totalGiven && !reading.keepTotal && record.total != sum) {
    problems.push_back(
        {.line = row.line, .fault = RosterFault::kTotalDisagrees, .value = record.total, .other = sum});
    return false;
  }
  if (!totalGiven) record.total = sum;
  return true;
}

}  // namespace

RosterRead readRoster(std::string_view bytes, TextEncoding fileEncoding) {
  RosterRead read;
  const RosterText text = rosterText(bytes);
  std::string_view body = text.text;
  std::string unnamed;
  std::size_t hintSize = 0;
  if (const std::optional<CsvDelimiter> named = namedDelimiter(body, hintSize)) {
    // The line that names the delimiter is no row: only its line end is
    // kept, so that the rows after it keep their lines.
    read.delimiter = *named;
    const std::size_t hint = std::string_view("sep=,").size();
    unnamed.reserve(body.size());
    if (hintSize > hint) unnamed.push_back('\n');
    unnamed.append(body.begin() + static_cast<std::ptrdiff_t>(hintSize), body.end());
    body = unnamed;
  } else {
    read.delimiter = detectDelimiter(body);
  }
  const std::vector<CsvRow> rows = splitCsv(body, read.delimiter);
  const TextEncoding even = isGbFamily(fileEncoding) ? TextEncoding::kGb18030 : TextEncoding::kUtf8;
  read.encoding = text.marked ? TextEncoding::kUtf8 : decideRosterEncoding(rows, even);
  if (rows.empty()) return read;

  RowReading reading{.places = {},
                     .encoding = read.encoding,
                     .file = fileEncoding,
                     .guarded = read.delimiter != CsvDelimiter::kSpace,
                     .keepTotal = read.delimiter == CsvDelimiter::kSpace};
  std::size_t first = 0;
  if (const std::optional<ColumnPlaces> places = readHeader(rows.front(), read.encoding, read.problems)) {
    read.header = true;
    reading.places = *places;
    first = 1;
    if (!read.problems.empty()) return read;  // no row can be read by a header at fault
  }
  std::unordered_map<std::int32_t, long> lineOfId;
  lineOfId.reserve(rows.size());
  for (std::size_t at = first; at < rows.size(); ++at) {
    const CsvRow& row = rows[at];
    if (!read.header) {
      // The data file's columns, the total last or left out.
      const std::size_t count = row.cells.size();
      if (count != kFieldCount && count != kFieldCount - 1 && !row.badQuote) {
        read.problems.push_back({.line = row.line,
                                 .fault = RosterFault::kColumnCount,
                                 .value = static_cast<std::int64_t>(count)});
        continue;
      }
      for (std::size_t i = 0; i < kFieldCount; ++i) reading.places[i] = i < count ? i : kNone;
    }
    RosterRecord record{.line = row.line};
    if (!readRow(row, reading, record.record, read.problems)) continue;
    const auto [seen, added] = lineOfId.try_emplace(record.record.id, row.line);
    if (!added) {
      read.problems.push_back({.line = row.line,
                               .fault = RosterFault::kRepeatedId,
                               .value = record.record.id,
                               .other = seen->second});
      continue;
    }
    read.records.push_back(record);
  }
  return read;
}

std::vector<RosterClash> findClashes(const Node* head, const std::vector<RosterRecord>& records) {
  std::unordered_map<std::int32_t, const Node*> firstWith;
  for (const Node* node = head->next; node != nullptr; node = node->next)
    firstWith.try_emplace(node->id, node);
  std::vector<RosterClash> clashes;
  for (const RosterRecord& record : records) {
    if (const auto found = firstWith.find(record.record.id); found != firstWith.end())
      clashes.push_back({.line = record.line, .id = record.record.id, .stored = found->second});
  }
  return clashes;
}

RosterMerge mergeRoster(Node* head, const std::vector<RosterRecord>& records) {
  std::unordered_map<std::int32_t, Node*> firstWith;
  for (Node* node = head->next; node != nullptr; node = node->next) firstWith.try_emplace(node->id, node);
  // The new records first, chained in roster order, so that nothing is
  // changed until every one of them has its memory.
  RosterMerge merge;
  Node chain{};
  Node* tail = &chain;
  std::vector<std::pair<Node*, const Node*>> replacements;
  try {
    replacements.reserve(records.size());
  } catch (const std::bad_alloc&) {
    return {.outOfMemory = true};
  }
  for (const RosterRecord& record : records) {
    if (const auto found = firstWith.find(record.record.id); found != firstWith.end()) {
      replacements.emplace_back(found->second, &record.record);
      continue;
    }
    Node* node = new (std::nothrow) Node(record.record);
    if (node == nullptr) {
      for (Node* made = chain.next; made != nullptr;) {
        Node* next = made->next;
        delete made;
        made = next;
      }
      return {.outOfMemory = true};
    }
    node->next = nullptr;
    tail->next = node;
    tail = node;
    ++merge.added;
  }
  for (const auto& [stored, record] : replacements) {
    Node* const next = stored->next;
    *stored = *record;
    stored->next = next;
    ++merge.replaced;
  }
  if (chain.next != nullptr) {
    tail->next = head->next;
    head->next = chain.next;
  }
  return merge;
}
