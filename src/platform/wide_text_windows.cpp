/*
 * Measures the UTF-8 text first, then converts into a string that size.
 */
#include <windows.h>

#include "platform/wide_text.h"

std::string utf8OfWide(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // 0 is a failure, 1 the NUL alone.
  if (size <= 1) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();  // the terminating NUL
  return text;
}
