// The length of one UTF-8 character, by the rules of well-formed UTF-8: no
// overlong forms, no surrogates, nothing above U+10FFFF. Inline, for the
// loops that check a whole file's bytes.
#pragma once

#include <cstddef>
#include <string_view>

/// The length of the UTF-8 character that the byte `lead` would start: 1
/// for ASCII, 2 to 4 for a lead byte, 0 for a byte that starts none.
inline std::size_t utf8LeadLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

/// The length of the well-formed UTF-8 character at `at` of `bytes`, or 0
/// when none starts there (or it is cut short by the end of `bytes`).
inline std::size_t utf8Length(std::string_view bytes, std::size_t at) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byteAt(at);
  const std::size_t length = utf8LeadLength(lead);
  if (length <= 1) return length;
  if (at + length > bytes.size()) return 0;
  // The range of the second byte, narrowed so that no overlong form,
  // surrogate or value past U+10FFFF passes.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  const unsigned char second = byteAt(at + 1);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byteAt(at + i) & 0xC0U) != 0x80U) return 0;
  }
  return length;
}
