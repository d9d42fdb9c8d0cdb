// The GB family's two-byte codes as Windows' code page 936 reads them. Code
// page 54936 is not used: Wine has none, and Windows' follows an older
// edition of GB18030 than glibc, so a file would not read the same on both.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wide_text.h"
#include "records/gb_codec.h"

std::uint32_t systemTwoByteCharacter(unsigned char lead, unsigned char trail) {
  const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  const std::optional<std::wstring> wide = wideOf(std::string_view(code, 2), 936, Unreadable::kRefused);
  if (!wide) return 0;
  if (wide->size() == 1) return (*wide)[0];
  if (wide->size() == 2 && isHighSurrogate((*wide)[0])) {
    return 0x10000 + ((static_cast<std::uint32_t>((*wide)[0]) - 0xD800) << 10) +
           (static_cast<std::uint32_t>((*wide)[1]) - 0xDC00);
  }
  return 0;
}
