#include "records/held_record.h"

#include <cstdint>
#include <cstring>

#include "records/byte_runs.h"

namespace {

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

bool isGap(char byte) { return byte == ' ' || byte == '\t'; }

// Skips the spaces and tabs at `at`, the gap after a token. Returns where
// the next token starts, or nullptr when the held bytes end first.
const char* skipGap(const char* at, const char* end) {
  // The usual gap, one space before the next token, is seen at once.
  if (end - at >= 2 && at[0] == ' ' && !isGap(at[1])) return at + 1;
  while (at != end && isGap(*at)) ++at;
  return at == end ? nullptr : at;
}

// As `takeNumber` below, its sign already taken, byte by byte.
const char* takeDigits(const char* at, const char* end, bool negative, std::int32_t& value) {
  constexpr std::ptrdiff_t kMostDigits = 9;  // so that the magnitude fits
  std::uint32_t magnitude = 0;
  std::ptrdiff_t digits = 0;
  for (; at + digits != end && isDigit(at[digits]); ++digits) {
    if (digits == kMostDigits) return nullptr;
    magnitude = magnitude * 10 + static_cast<std::uint32_t>(at[digits] - '0');
  }
  if (digits == 0 || at + digits == end) return nullptr;
  value = negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
  return at + digits;
}

// Reads a number of one to nine digits, signed or not, at `at`, whose next
// byte is held. Returns the position after its digits, or nullptr for
// anything else: no digit, ten digits or more (which the scanner's
// `readInt` checks for range), or an end that is not held.
inline const char* takeNumber(const char* at, const char* end, std::int32_t& value) {
  const bool negative = *at == '-';
  if (negative || *at == '+') ++at;
  if (end - at < 10) return takeDigits(at, end, negative, value);  // near the end of what is held
  // Up to three digits, a score, are added up one by one; a longer number
  // is read again eight digits at a time.
  const char* next = at;
  std::uint32_t magnitude = 0;
  for (int i = 0; i < 3 && isDigit(*next); ++i, ++next)
    magnitude = magnitude * 10 + static_cast<std::uint32_t>(*next - '0');
  if (next == at) return nullptr;
  if (isDigit(*next)) {
    if constexpr (!byte_runs::kWordAtATime) return takeDigits(at, end, negative, value);
    const std::uint64_t chunk = byte_runs::load8(at);
    const int digits = leadingDigitCount(chunk);
    if (digits == 8 && isDigit(at[8])) return takeDigits(at, end, negative, value);
    magnitude = digitsValue(chunk, digits);
    next = at + digits;
  }
  value = negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
  return next;
}

// Reads a word of bytes above the space at `at` into `field` of `capacity`
// bytes, setting `size`, when it fits and its end is held. Returns the
// position after it, or nullptr.
inline const char* takeWord(const char* at, const char* end, char* field, std::size_t capacity,
                            std::size_t& size) {
  if (static_cast<unsigned char>(*at) <= ' ') return nullptr;  // a control byte or NUL: the scanner's
  // Eight bytes at a time, each copied whole while the field has room for
  // it, until the one that holds the word's end. (What is copied after
  // the end lies after the terminator, where nothing reads it.)
  const char* from = at;
  std::size_t copied = 0;
  if constexpr (byte_runs::kWordAtATime) {
    while (end - from >= 8 && copied + 8 <= capacity) {
      std::memcpy(field + copied, from, 8);
      const int run = bytesAboveSpace(from);
      if (run < 8) {
        size = copied + static_cast<std::size_t>(run);
        if (size >= capacity) return nullptr;
        field[size] = '\0';
        return from + run;
      }
      from += 8;
      copied += 8;
    }
  }
  const char* const wordEnd = ::wordEnd(from, end);
  size = static_cast<std::size_t>(wordEnd - at);
  if (wordEnd == end || size >= capacity) return nullptr;
  std::memcpy(field + copied, from, size - copied);
  field[size] = '\0';
  return wordEnd;
}

}  // namespace

std::size_t readHeldRecord(std::string_view held, Node& record, WordSizes& sizes) {
  if (held.empty()) return 0;
  const char* at = held.data();
  const char* const end = at + held.size();
  const bool read = forEachField([&](auto index) {
    constexpr RecordField field = kRecordFields[decltype(index)::value];
    if constexpr (decltype(index)::value > 0) {
      at = skipGap(at, end);
      if (at == nullptr) return false;
    }
    if constexpr (field.kind == FieldKind::kWord) {
      at = takeWord(at, end, field.word(record), field.capacity,
                    sizes[static_cast<std::size_t>(field.wordField)]);
    } else {
      at = takeNumber(at, end, record.*field.number);
    }
    return at != nullptr;
  });
  // A NUL right after the record may have cut it short: the scanner's to judge.
  if (!read || *at == '\0') return 0;
  return static_cast<std::size_t>(at - held.data());
}
