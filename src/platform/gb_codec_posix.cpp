// The GB family's two-byte codes as glibc's GB18030 converter reads them.
#include <iconv.h>

#include <cstdint>

#include "records/gb_codec.h"

// Converts one two-byte code through a shared iconv converter, giving its code point, or 0 unless
// the bytes form exactly one character.
std::uint32_t systemTwoByteCharacter(unsigned char lead, unsigned char trail) {
  // Opened once, on the first call; a failed open is kept too, so every later call returns 0.
  static const iconv_t converter = ::iconv_open("UTF-32BE", "GB18030");
  if (reinterpret_cast<std::intptr_t>(converter) == -1) return 0;
  ::iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  unsigned char character[8];
  char* from = code;
  std::size_t fromLeft = sizeof code;
  char* to = reinterpret_cast<char*>(character);
  std::size_t toLeft = sizeof character;
  // Two ASCII bytes convert without error but fill all 8 bytes, leaving toLeft 0 instead of 4.
  if (::iconv(converter, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1) || fromLeft != 0 ||
      toLeft != sizeof character - 4) {
    return 0;
  }
  // Big-endian: 00 00 4E 00 becomes 0x4E00.
  return static_cast<std::uint32_t>(character[0]) << 24 | static_cast<std::uint32_t>(character[1]) << 16 |
         static_cast<std::uint32_t>(character[2]) << 8 | character[3];
}
