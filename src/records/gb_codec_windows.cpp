// The GB family's two-byte codes as Windows' code page 936 reads them. Code
// page 54936 is not used: Wine has none, and Windows' follows an older
// edition of GB18030 than glibc, so a file would not read the same on both.
#include <windows.h>

#include <cstdint>

#include "records/gb_codec.h"

std::uint32_t systemTwoByteCharacter(unsigned char lead, unsigned char trail) {
  const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  wchar_t wide[2] = {0, 0};
  const int size = ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, code, 2, wide, 2);
  if (size == 1) return wide[0];
  if (size == 2 && wide[0] >= 0xD800 && wide[0] < 0xDC00) {
    return 0x10000 + ((static_cast<std::uint32_t>(wide[0]) - 0xD800) << 10) +
           (static_cast<std::uint32_t>(wide[1]) - 0xDC00);
  }
  return 0;
}
