// Reading a whole record of the data file straight from the scanner's
// buffer, in place, when it has the usual form: the way nearly every
// record of a file is read.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/byte_runs.h"
#include "records/node.h"
#include "records/record_fields.h"
#include "records/token_scanner.h"

/// The stored sizes of a record's words, by word field.
using WordSizes = std::array<std::size_t, kWordFieldCount>;

// Nothing here looks further past a token than the ninth byte of a number.
static_assert(kHeldPadding >= 9);

namespace held_record_detail {

inline bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

inline bool isGap(char byte) { return byte == ' ' || byte == '\t'; }

// Skips the spaces and tabs at `at`, the gap after a token, and returns
// where the next token starts (at the NULs after the held bytes, when
// they end first, which no token starts with).
inline const char* skipGap(const char* at) {
  // The usual gap, one space before the next token, is seen at once.
  if (at[0] == ' ' && static_cast<unsigned char>(at[1]) > ' ') return at + 1;
  while (isGap(*at)) ++at;
  return at;
}

// As `takeNumber` below, byte by byte: for a signed number, or one of
// nine digits.
inline const char* takeDigits(const char* at, std::int32_t& value) {
  const bool negative = *at == '-';
  if (negative || *at == '+') ++at;
  constexpr std::ptrdiff_t kMostDigits = 9;  // so that the magnitude fits
  std::uint32_t magnitude = 0;
  std::ptrdiff_t digits = 0;
  for (; isDigit(at[digits]); ++digits) {
    if (digits == kMostDigits) return nullptr;
    magnitude = magnitude * 10 + static_cast<std::uint32_t>(at[digits] - '0');
  }
  if (digits == 0) return nullptr;
  value = negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
  return at + digits;
}

// Reads a number of one to nine digits, signed or not, at `at`. Returns the
// position after its digits, or nullptr for anything else: no digit, or
// ten digits or more (which the scanner's `readInt` checks for range). A
// student number (`kLong`) is looked at eight digits at a time at once; any
// other, a score of up to three digits as a rule, four bytes at a time
// first, and eight at a time only when it is longer.
template <bool kLong>
inline const char* takeNumber(const char* at, std::int32_t& value) {
  if constexpr (!byte_runs::kWordAtATime) return takeDigits(at, value);
  if constexpr (!kLong) {
    // Counted and added up four bytes at a time, with no branch on how
    // many digits there are: the scores' lengths vary from record to
    // record, and such a branch would often be guessed wrong. (The bit
    // above the four bytes makes four digits a count of 4 with no test.)
    std::uint32_t four = 0;
    std::memcpy(&four, at, sizeof four);
    const int count = std::countr_zero(std::uint64_t{notDigitBits(four)} | (std::uint64_t{1} << 32)) / 8;
    if (static_cast<unsigned>(count) - 1 < 3) {
      value = static_cast<std::int32_t>(smallDigitsValue(four, count));
      return at + count;
    }
  }
  if (!isDigit(*at)) return takeDigits(at, value);  // a sign, or no number
  const std::uint64_t chunk = byte_runs::load8(at);
  const int digits = leadingDigitCount(chunk);
  if (digits == 8 && isDigit(at[8])) return takeDigits(at, value);
  value = static_cast<std::int32_t>(digitsValue(chunk, digits));
  return at + digits;
}

// Reads a word of bytes above the space at `at` into `field` of `capacity`
// bytes, setting `size`, when it fits and ends at whitespace held. Returns
// the position after it, or nullptr.
inline const char* takeWord(const char* at, char* field, std::size_t capacity, std::size_t& size) {
  if (static_cast<unsigned char>(*at) <= ' ') return nullptr;  // a control byte or NUL: the scanner's
  // Eight bytes at a time, each copied whole while the field has room for
  // it, until the one that holds the word's end. (What is copied after
  // the end lies after the terminator, where nothing reads it.)
  const char* from = at;
  std::size_t copied = 0;
  const char* end = nullptr;
  if constexpr (byte_runs::kWordAtATime) {
    for (; copied + 8 <= capacity; from += 8, copied += 8) {
      std::memcpy(field + copied, from, 8);
      const int run = bytesAboveSpace(from);
      if (run < 8) {
        end = from + run;
        break;
      }
    }
  }
  if (end == nullptr) {
    end = from;
    while (static_cast<unsigned char>(*end) > ' ') ++end;
    std::memcpy(field + copied, from, std::min(static_cast<std::size_t>(end - from), capacity - copied));
  }
  size = static_cast<std::size_t>(end - at);
  // A NUL after the word, or the end of what is held, is the scanner's to judge.
  if (*end == '\0' || size >= capacity) return nullptr;
  field[size] = '\0';
  return end;
}

}  // namespace held_record_detail

/// Reads the fields of one record from the start of `held`, the bytes that
/// `TokenScanner::held` gives (followed by `kHeldPadding` NUL bytes), into `record`,
/// just as the scanner's `readInt` and `readWord` would read them one after
/// the other, and sets `sizes` to its words' sizes, when the record has the
/// usual form: every field on the line where it starts, after spaces and
/// tabs only; every number of one to nine digits, signed or not; every word
/// fitting its field; and a byte other than NUL after the last field, all
/// of it held. Returns how many bytes the record took, up to its last
/// digit, none of them a line end; 0 for a record of any other form (whose
/// reading is left to the scanner), `record` then partly written.
inline std::size_t readHeldRecord(std::string_view held, Node& record, WordSizes& sizes) {
  using namespace held_record_detail;
  if (held.empty()) return 0;
  const char* at = held.data();
  const bool read = forEachField([&](auto index) {
    constexpr RecordField field = kRecordFields[decltype(index)::value];
    if constexpr (decltype(index)::value > 0) at = skipGap(at);
    if constexpr (field.kind == FieldKind::kWord) {
      at = takeWord(at, field.word(record), field.capacity, sizes[static_cast<std::size_t>(field.wordField)]);
    } else {
      at = takeNumber<field.kind == FieldKind::kNumber>(at, record.*field.number);
    }
    return at != nullptr;
  });
  // A NUL right after the record may have cut it short, and the end of what
  // is held may have cut its last number short: the scanner's to judge.
  if (!read || *at == '\0') return 0;
  return static_cast<std::size_t>(at - held.data());
}
