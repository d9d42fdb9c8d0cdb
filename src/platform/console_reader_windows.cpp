#include "platform/console_reader.h"
#include "platform/interruption.h"
#include "platform/wide_text.h"

bool ConsoleReader::readMore(HANDLE input, unsigned since) {
  // Of a surrogate pair cut apart by the read, the first half waits here
  // for the second.
  wchar_t wide[kReadUnits + 1];
  DWORD offset = 0;
  if (heldHalf_ != 0) wide[offset++] = heldHalf_;
  heldHalf_ = 0;
  for (;;) {
    DWORD got = 0;
    if (!controlEvents.readMarked(input, got, since, [&] {
          return ::ReadConsoleW(input, wide + offset, kReadUnits, &got, nullptr) != 0;
        })) {
      return false;
    }
    if (got == 0) return false;
    DWORD units = offset + got;
    if (isHighSurrogate(wide[units - 1])) heldHalf_ = wide[--units];
    if (units == 0) continue;  // only a first half came
    const std::string utf8 = utf8OfWide(std::wstring_view(wide, units));
    if (utf8.empty()) return false;
    text_ += utf8;
    return true;
  }
}
