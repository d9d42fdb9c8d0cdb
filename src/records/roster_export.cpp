#include "records/roster_export.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "records/buffer_text.h"
#include "records/csv_text.h"
#include "records/decimal_text.h"
#include "records/record_fields.h"
#include "records/roster_columns.h"
#include "records/text_codec.h"

namespace {

// Output is handed on in blocks of this much.
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

// The most bytes a row takes: a stored byte becomes at most three in UTF-8
// (U+FFFD for a byte of no character, a GB character of two), or two for a
// quote doubled; a word gains the guard and two quotes at most; and the
// commas and the line end.
constexpr std::size_t kMostRow = maxFieldBytes(3) + 3 * kWordFieldCount + kFieldCount + 16;

// The bytes that a field holding one of them is quoted for.
constexpr std::array<bool, 256> kQuoted = [] {
  std::array<bool, 256> table{};
  for (const unsigned char byte : {',', '"', '\r', '\n'}) table[byte] = true;
  return table;
}();

// Writes the stored word `stored` of a file in `encoding` at `out` as a
// guarded field, converting it through `scratch` when it is not UTF-8
// already. The usual word, UTF-8 that wants neither quotes nor the guard,
// is copied as it is after one look at its bytes. Returns the position
// after it.
char* writeWord(char* out, std::string_view stored, TextEncoding encoding, std::string& scratch) {
  bool quoted = false;
  bool ascii = true;
  for (const char byte : stored) {
    const auto code = static_cast<unsigned char>(byte);
    quoted = quoted || kQuoted[code];
    ascii = ascii && code < 0x80;
  }
  if (!ascii && (encoding != TextEncoding::kUtf8 || !isUtf8(stored))) {
    const std::string utf8 = utf8Text(stored, encoding);
    scratch.clear();
    appendGuardedText(scratch, utf8);
  } else if (quoted || needsFormulaGuard(stored)) {
    scratch.clear();
    appendGuardedText(scratch, stored);
  } else {
    return writeBytes(out, stored);
  }
  return writeBytes(out, scratch);
}

}  // namespace

int formatRoster(const Node* head, TextEncoding encoding, std::string_view lineEnd,
                 const std::function<int(std::string_view)>& out) {
  std::string header(kUtf8Mark);
  for (const RosterColumn& column : kRosterColumns) {
    if (column.field != FieldId::kId) header.push_back(',');
    header.append(column.chinese);
  }
  header.append(lineEnd);
  const std::unique_ptr<char[]> block(new char[kBlockSize + kMostRow + lineEnd.size()]);
  char* const begin = block.get();
  char* cursor = writeBytes(begin, header);
  std::string scratch;
  for (const Node* node = head->next; node != nullptr; node = node->next) {
    cursor = writeFields(
        cursor, *node,
        [&](char* at, const char* stored, auto capacity) {
          return writeWord(at, fieldText(stored, capacity), encoding, scratch);
        },
        [](char* at, std::size_t) {
          *at = ',';
          return at + 1;
        });
    cursor = writeBytes(cursor, lineEnd);
    if (static_cast<std::size_t>(cursor - begin) >= kBlockSize) {
      if (const int error = out(std::string_view(begin, static_cast<std::size_t>(cursor - begin))))
        return error;
      cursor = begin;
    }
  }
  return out(std::string_view(begin, static_cast<std::size_t>(cursor - begin)));
}
