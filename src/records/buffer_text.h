// Writing numbers and bytes straight into an output buffer, for the data
// file and the record table, which assemble many lines per write.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/decimal_text.h"

/// Copies `bytes` to `out`, which must have room for them. Returns the
/// position just after them.
inline char* writeBytes(char* out, std::string_view bytes) {
  std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}

/// Copies the text of the NUL-terminated field `field` of `Capacity` bytes
/// (at most `Capacity` - 1 bytes, as `fieldText` reads it) to `out`, which
/// must have room for `Capacity` - 1 bytes; bytes of `out` past the text may
/// be written too. Returns the position just after the text. The field is
/// read and copied eight bytes at a time, its end found in each eight with
/// no loop over their bytes.
template <std::size_t Capacity>
char* writeFieldText(char* out, const char* field) {
  static_assert(Capacity > 0);
  constexpr std::size_t kMostText = Capacity - 1;
  std::size_t at = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101U;
    constexpr std::uint64_t kHighBits = 0x8080808080808080U;
    for (; at + 8 <= kMostText; at += 8) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, field + at, 8);
      std::memcpy(out + at, &eight, 8);
      // The lowest high bit set marks the first NUL: a borrow reaches only
      // the bytes after a NUL, so every byte before it reads as not one.
      const std::uint64_t nuls = (eight - kOnes) & ~eight & kHighBits;
      if (nuls != 0) return out + at + static_cast<std::size_t>(std::countr_zero(nuls)) / 8;
    }
  }
  for (; at < kMostText && field[at] != '\0'; ++at) out[at] = field[at];
  return out + at;
}
