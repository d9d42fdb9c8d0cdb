/*
 * Both conversions call the system twice, first without a buffer to learn the length, then to fill
 * a string of exactly that size. Lengths are passed explicitly, so no terminating NUL is needed or
 * counted.
 */
#include <windows.h>

#include "platform/wide_text.h"

std::optional<std::wstring> wideOf(std::string_view text, unsigned codePage, Unreadable unreadable) {
  // The system call fails for a length of 0, which would turn empty text into a refusal.
  if (text.empty()) return std::wstring();
  const DWORD flags = unreadable == Unreadable::kRefused ? MB_ERR_INVALID_CHARS : 0;
  const int length = static_cast<int>(text.size());
  const int size = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), size);
  return wide;
}

std::string utf8OfWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
  return text;
}
