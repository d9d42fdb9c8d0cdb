// The GB family on Windows: code page 936 for GBK, by way of UTF-16, and
// the tables of gb18030_tables.h for what GB18030 holds beyond it. Code
// page 54936 is not used: Wine has none, and Windows' follows an older
// edition of GB18030 than Linux, so a file would not read the same on both.
#include <windows.h>

#include <cstdint>

#include "records/gb18030_tables.h"
#include "records/gb_codec.h"
#include "records/word_fit.h"

namespace {

constexpr UINT kGbk = 936;

// How many bytes the character at the start of `gb` takes, never more
// than `gb` holds.
std::size_t gbLength(std::string_view gb) {
  const std::size_t length = gb18030Length(gb, 0);
  return length > gb.size() ? gb.size() : length;
}

// Appends `bytes` of `codePage` to `wide` as UTF-16. Returns false, adding
// nothing, when they are not text of it.
bool toWide(UINT codePage, std::string_view bytes, std::wstring& wide) {
  if (bytes.empty()) return true;
  const int length = static_cast<int>(bytes.size());
  const int size = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (size <= 0) return false;
  const std::size_t start = wide.size();
  wide.resize(start + static_cast<std::size_t>(size));
  ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data() + start, size);
  return true;
}

// Appends the UTF-16 `wide` to `out` in `codePage`. Returns false, adding
// nothing, when the code page lacks one of its characters.
bool fromWide(UINT codePage, std::wstring_view wide, std::string& out) {
  if (wide.empty()) return true;
  const int length = static_cast<int>(wide.size());
  // UTF-8 holds every character: Windows then takes no lossiness flag.
  const bool whole = codePage == CP_UTF8;
  const DWORD flags = whole ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* const lossyFlag = whole ? nullptr : &lossy;
  const int size =
      ::WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, lossyFlag);
  if (size <= 0 || lossy) return false;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(size));
  ::WideCharToMultiByte(codePage, flags, wide.data(), length, out.data() + start, size, nullptr, lossyFlag);
  return true;
}

void appendUtf16(std::uint32_t codePoint, std::wstring& wide) {
  if (codePoint < 0x10000) {
    wide.push_back(static_cast<wchar_t>(codePoint));
    return;
  }
  codePoint -= 0x10000;
  wide.push_back(static_cast<wchar_t>(0xD800 + (codePoint >> 10)));
  wide.push_back(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
}

// Appends the character of the GB18030 code `code` to `wide`. Returns
// false when it is the code of none.
bool readCode(std::string_view code, std::wstring& wide) {
  if (code.size() == 4) {
    const std::optional<std::uint32_t> codePoint = fourByteCharacter(code);
    if (codePoint) appendUtf16(*codePoint, wide);
    return codePoint.has_value();
  }
  if (code.size() == 2) {
    const auto value = static_cast<std::uint16_t>(static_cast<unsigned char>(code[0]) << 8 |
                                                  static_cast<unsigned char>(code[1]));
    if (const std::optional<std::uint32_t> codePoint = extraTwoByteCharacter(value)) {
      appendUtf16(*codePoint, wide);
      return true;
    }
  }
  // GBK's own, or a byte of no character. A byte 0x80 alone is code page
  // 936's euro sign, but no GB18030 code.
  return !(code.size() == 1 && static_cast<unsigned char>(code[0]) >= 0x80) && toWide(kGbk, code, wide);
}

std::string utf8Of(std::wstring_view wide) {
  std::string out;
  fromWide(CP_UTF8, wide, out);
  return out;
}

}  // namespace

std::optional<std::string> gbToUtf8(std::string_view gb, bool lenient) {
  std::wstring wide;
  wide.reserve(gb.size());
  while (!gb.empty()) {
    const std::size_t length = gbLength(gb);
    if (readCode(gb.substr(0, length), wide)) {
      gb.remove_prefix(length);
      continue;
    }
    if (!lenient) return std::nullopt;
    wide.push_back(L'\xFFFD');
    gb.remove_prefix(1);
  }
  return utf8Of(wide);
}

std::optional<std::string> utf8ToGb(std::string_view utf8, bool gbkOnly) {
  std::wstring wide;
  if (!toWide(CP_UTF8, utf8, wide)) return std::string(utf8.size(), '?');
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < wide.size();) {
    const bool pair = at + 1 < wide.size() && wide[at] >= 0xD800 && wide[at] < 0xDC00;
    const std::wstring_view one(wide.data() + at, pair ? 2 : 1);
    at += one.size();
    const std::uint32_t codePoint = pair ? 0x10000 + ((static_cast<std::uint32_t>(one[0]) - 0xD800) << 10) +
                                               (static_cast<std::uint32_t>(one[1]) - 0xDC00)
                                         : static_cast<std::uint32_t>(one[0]);
    if (codePoint < 0x80) {
      out.push_back(static_cast<char>(codePoint));
      continue;
    }
    // GB18030's own two-byte codes come first: code page 936 would give
    // the euro sign its one byte 0x80, which GB18030 reads as nothing.
    if (const std::optional<std::uint16_t> code = extraTwoByteCode(codePoint)) {
      if (gbkOnly) {
        out.push_back('?');
      } else {
        out.push_back(static_cast<char>(*code >> 8));
        out.push_back(static_cast<char>(*code & 0xFF));
      }
      continue;
    }
    if (fromWide(kGbk, one, out)) continue;
    const std::optional<std::string> four = gbkOnly ? std::nullopt : fourByteCode(codePoint);
    out.append(four ? *four : std::string("?"));
  }
  return out;
}
