// Finding where a run of bytes of one kind ends, eight bytes at a time: the
// digits of a number, the bytes of a word, the ASCII bytes of a text. Each
// looks at a whole 64-bit word with a few arithmetic operations instead of
// a test and a branch for every byte. The eight-byte forms read exactly
// eight bytes, which the caller must hold; on a machine that is not
// little-endian they find nothing, so that callers take their byte-by-byte
// way there.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace byte_runs {

/// Eight bytes as a number, the first the lowest (on a little-endian machine).
inline std::uint64_t load8(const char* bytes) {
  std::uint64_t chunk = 0;
  std::memcpy(&chunk, bytes, sizeof chunk);
  return chunk;
}

/// True when the eight-byte forms below can be used on this machine.
inline constexpr bool kWordAtATime = std::endian::native == std::endian::little;

/// A byte of 0x01 in each byte of a word, for spreading a byte over all eight.
inline constexpr std::uint64_t kOnes = 0x0101010101010101U;
/// The top bit of each byte.
inline constexpr std::uint64_t kHighBits = 0x8080808080808080U;

}  // namespace byte_runs

/// The top bit of each byte of `chunk` (eight bytes read by `load8`, or
/// four read alike) that is no decimal digit, and perhaps of bytes after
/// the first such: the lowest bit set marks the first byte that is no
/// digit. Only on a little-endian machine (`kWordAtATime`).
template <class Word>
inline Word notDigitBits(Word chunk) {
  constexpr Word kWordOnes = static_cast<Word>(byte_runs::kOnes);
  // A byte is a digit when, less '0', it is below 0x80 and stays so with
  // 0x76 added. (A borrow or a carry out of a byte only reaches the bytes
  // after it, which come after a non-digit, so the first one is still found.)
  const Word values = chunk - 0x30 * kWordOnes;
  return (values | (values + 0x76 * kWordOnes)) & (0x80 * kWordOnes);
}

/// Counts the decimal digits that begin `chunk`, eight bytes read by
/// `load8`: 0 to 8. Only on a little-endian machine (`kWordAtATime`).
inline int leadingDigitCount(std::uint64_t chunk) { return std::countr_zero(notDigitBits(chunk)) / 8; }

/// The number that the first `count` bytes of `four`, four bytes read as
/// `load8` reads eight, make: 1 to 4 digits.
inline std::uint32_t smallDigitsValue(std::uint32_t four, int count) {
  // As `digitsValue` below, in pairs and then fours.
  std::uint32_t digits = (four - 0x30303030U) << (8 * (4 - count));
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FFU;
  return (digits * 100 + (digits >> 16)) & 0xFFFFU;
}

/// The number that the first `count` bytes of `chunk` make, eight bytes
/// read by `load8` of which those, 1 to 8, are digits.
inline std::uint32_t digitsValue(std::uint64_t chunk, int count) {
  using namespace byte_runs;
  // The digits' values, moved to the top so that the bytes below are
  // leading zeros, then combined in pairs, fours and eights.
  std::uint64_t digits = (chunk - 0x30 * kOnes) << (8 * (8 - count));
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFU;
  digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFU;
  digits = (digits * 10000 + (digits >> 32)) & 0xFFFFFFFFU;
  return static_cast<std::uint32_t>(digits);
}

/// Counts the decimal digits that begin the eight bytes at `bytes` and sets
/// `value` to the number they make. Returns the count, 0 to 8 (always 0 on
/// a machine that is not little-endian).
inline int leadingDigits(const char* bytes, std::uint32_t& value) {
  if constexpr (!byte_runs::kWordAtATime) {
    return 0;
  } else {
    const std::uint64_t chunk = byte_runs::load8(bytes);
    const int count = leadingDigitCount(chunk);
    if (count > 0) value = digitsValue(chunk, count);
    return count;
  }
}

/// Returns how many of the eight bytes at `bytes` come before the first
/// that is at or below the space (whitespace, NUL and the other control
/// bytes): 8 when none is. Only on a little-endian machine (`kWordAtATime`).
inline int bytesAboveSpace(const char* bytes) {
  using namespace byte_runs;
  if constexpr (!kWordAtATime) {
    return 0;
  } else {
    const std::uint64_t chunk = load8(bytes);
    // The top bit of each byte below 0x21 that has no borrow from below it,
    // and of no byte of 0x80 or more; a borrow only comes out of a byte
    // that is itself below 0x21, so the lowest bit set is exact.
    const std::uint64_t low = (chunk - 0x21 * kOnes) & ~chunk & kHighBits;
    return low == 0 ? 8 : std::countr_zero(low) / 8;
  }
}

/// The first byte from `from` to `to` that is at or below the space, or
/// `to` when there is none: the end of a word that starts at `from`.
inline const char* wordEnd(const char* from, const char* to) {
  if constexpr (byte_runs::kWordAtATime) {
    while (to - from >= 8) {
      const int run = bytesAboveSpace(from);
      from += run;
      if (run < 8) return from;
    }
  }
  while (from != to && static_cast<unsigned char>(*from) > ' ') ++from;
  return from;
}

/// The first byte from `from` to `to` that is 0x80 or more, or `to` when
/// there is none: the end of a run of ASCII.
inline const char* asciiEnd(const char* from, const char* to) {
  if constexpr (byte_runs::kWordAtATime) {
    if (to - from >= 8) {
      const char* const last = to - 8;  // the last place eight bytes start
      do {
        const std::uint64_t high = byte_runs::load8(from) & byte_runs::kHighBits;
        if (high != 0) return from + std::countr_zero(high) / 8;
        from += 8;
      } while (from <= last);
    }
  }
  while (from != to && static_cast<unsigned char>(*from) < 0x80) ++from;
  return from;
}
