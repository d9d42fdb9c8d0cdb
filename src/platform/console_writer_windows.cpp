#include <optional>
#include <string>
#include <string_view>

#include "platform/console_writer.h"
#include "platform/wide_text.h"
#include "platform/windows_io.h"

namespace {

// The most that one write of standard output or error takes: little enough
// for any console (older ones refuse a write of much more than 64 KiB).
constexpr DWORD kLargestStreamWrite = 0x10000U;

// How many of the first `size` bytes of the UTF-8 `data`, which holds more
// than `size`, end before the start of a character, as many as can be found
// near `size`. All `size` when no such place is near.
std::size_t wholeCharacters(const char* data, std::size_t size) {
  for (std::size_t end = size; end > 0 && size - end < 64; --end) {
    if ((static_cast<unsigned char>(data[end]) & 0xC0U) != 0x80U) return end;
  }
  return size;
}

// Converts the `size` bytes of the UTF-8 `data` into UTF-16, each "\n" as
// "\r\n"; a byte that starts no character becomes U+FFFD. Nothing when the
// system cannot convert them.
std::optional<std::wstring> widened(const char* data, std::size_t size) {
  const std::optional<std::wstring> converted =
      wideOf(std::string_view(data, size), CP_UTF8, Unreadable::kReplaced);
  if (!converted) return std::nullopt;
  std::wstring wide;
  wide.reserve(converted->size() + converted->size() / 16 + 2);
  for (const wchar_t unit : *converted) {
    if (unit == L'\n') wide.push_back(L'\r');
    wide.push_back(unit);
  }
  return wide;
}

// Writes all of `text` to the console `handle` with WriteConsoleW, in
// pieces that never end between the two halves of a surrogate pair.
bool writeWide(HANDLE handle, const std::wstring& text) {
  constexpr std::size_t kPiece = 8192;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t piece = text.size() - at < kPiece ? text.size() - at : kPiece;
    if (piece > 1 && at + piece < text.size() && isHighSurrogate(text[at + piece - 1])) --piece;
    DWORD written = 0;
    if (!::WriteConsoleW(handle, text.data() + at, static_cast<DWORD>(piece), &written, nullptr) ||
        written == 0) {
      return false;
    }
    at += written;
  }
  return true;
}

}  // namespace

bool writeText(HANDLE handle, const char* data, std::size_t size) {
  std::string text;
  text.reserve(size + size / 16 + 2);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') text.push_back('\r');
    text.push_back(data[i]);
  }
  return writeAll(handle, text.data(), text.size(), kLargestStreamWrite);
}

bool writeConsole(HANDLE handle, const char* data, std::size_t size) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  while (size > 0) {
    const std::size_t piece = size > kPiece ? wholeCharacters(data, kPiece) : size;
    const std::optional<std::wstring> wide = widened(data, piece);
    if (!(wide ? writeWide(handle, *wide) : writeText(handle, data, piece))) return false;
    data += piece;
    size -= piece;
  }
  return true;
}
