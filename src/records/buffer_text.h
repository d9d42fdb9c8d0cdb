// Writing numbers and bytes straight into an output buffer, for the data
// file and the record table, which assemble many lines per write.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

/// The most bytes `writeInt` writes: a sign and ten digits.
inline constexpr std::size_t kMaxIntText = 11;

/// Writes `value` in signed decimal at `out`, which must have room for
/// kMaxIntText bytes. Returns the position just after the last digit.
inline char* writeInt(char* out, std::int32_t value) {
  return std::to_chars(out, out + kMaxIntText, value).ptr;
}

/// Copies `bytes` to `out`, which must have room for them. Returns the
/// position just after them.
inline char* writeBytes(char* out, std::string_view bytes) {
  std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}
