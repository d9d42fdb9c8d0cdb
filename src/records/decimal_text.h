// Writing 32-bit integers in decimal straight into an output buffer, three
// digits at a time from a table, with no division but by constants: the
// numbers of every row of the record table and every line of the data file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

/// The most bytes `writeInt` writes: a sign and ten digits.
inline constexpr std::size_t kMaxIntText = 11;

/// The room `writeInt` needs at its output: it may write over bytes past
/// its text, up to this many from its start, for later output to replace.
inline constexpr std::size_t kIntRoom = kMaxIntText + 1;

namespace decimal_text_detail {

/// Four bytes for each number below 1,000: its digits, and the count of
/// them in the last byte.
using Triple = std::array<char, 4>;

/// Makes the table of the numbers below 1,000: with `padded`, each as three
/// digits, zeros first; without, with no leading zeros (0 as "0"). The last
/// byte of each holds the count of its digits.
constexpr std::array<Triple, 1000> makeTriples(bool padded) {
  std::array<Triple, 1000> table{};
  for (std::size_t value = 0; value < 1000; ++value) {
    const char digits[3] = {static_cast<char>('0' + value / 100), static_cast<char>('0' + value / 10 % 10),
                            static_cast<char>('0' + value % 10)};
    const std::size_t count = padded || value >= 100 ? 3 : value >= 10 ? 2 : 1;
    for (std::size_t i = 0; i < count; ++i) table[value][i] = digits[3 - count + i];
    table[value][3] = static_cast<char>(count);
  }
  return table;
}

/// The numbers below 1,000 with no leading zeros.
inline constexpr std::array<Triple, 1000> kShortTriples = makeTriples(false);
/// The numbers below 1,000 as three digits each.
inline constexpr std::array<Triple, 1000> kFullTriples = makeTriples(true);

/// Writes `value` (below 1,000) with no leading zeros at `out`, and may write
/// over the bytes after them up to `out` + 4. Returns the position just
/// after the last digit.
inline char* writeShort(char* out, std::uint32_t value) {
  const Triple& triple = kShortTriples[value];
  std::memcpy(out, triple.data(), 4);
  return out + triple[3];
}

/// Writes `value` (below 1,000) as three digits at `out`, and may write over
/// the byte after them. Returns the position just after the last digit.
inline char* writeFull(char* out, std::uint32_t value) {
  std::memcpy(out, kFullTriples[value].data(), 4);
  return out + 3;
}

}  // namespace decimal_text_detail

/// Writes `value` in decimal, with no leading zeros, at `out`, which must
/// have room for eleven bytes: the bytes after the last digit within them
/// may be written over too. Returns the position just after the last digit.
inline char* writeUnsigned(char* out, std::uint32_t value) {
  using namespace decimal_text_detail;
  if (value < 1000) return writeShort(out, value);
  if (value < 1000000) return writeFull(writeShort(out, value / 1000), value % 1000);
  if (value < 1000000000) {
    out = writeShort(out, value / 1000000);
    out = writeFull(out, value / 1000 % 1000);
    return writeFull(out, value % 1000);
  }
  out = writeShort(out, value / 1000000000);
  out = writeFull(out, value / 1000000 % 1000);
  out = writeFull(out, value / 1000 % 1000);
  return writeFull(out, value % 1000);
}

/// Writes `value` in signed decimal, as std::to_chars writes it, at `out`,
/// which must have room for kIntRoom bytes: the bytes after the last digit
/// within them may be written over too. Returns the position just after the
/// last digit.
inline char* writeInt(char* out, std::int32_t value) {
  auto magnitude = static_cast<std::uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0U - magnitude;
  }
  return writeUnsigned(out, magnitude);
}
