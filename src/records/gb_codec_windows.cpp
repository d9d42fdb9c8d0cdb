// The GB family through Windows' code pages: 936 (GBK) for the family's
// common part, 54936 (GB18030) for the four-byte characters, both by way of
// UTF-16.
#include <windows.h>

#include "records/gb_codec.h"
#include "records/word_fit.h"

namespace {

constexpr UINT kGbk = 936;
constexpr UINT kGb18030 = 54936;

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
  // GB18030 and UTF-8 hold every character: Windows then takes no lossiness
  // flag, only WC_ERR_INVALID_CHARS.
  const bool whole = codePage != kGbk;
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

std::string utf8Of(std::wstring_view wide) {
  std::string out;
  fromWide(CP_UTF8, wide, out);
  return out;
}

}  // namespace

std::optional<std::string> gbToUtf8(std::string_view gb, bool lenient) {
  std::wstring wide;
  if (toWide(kGbk, gb, wide)) return utf8Of(wide);
  // Character by character: GBK for one and two bytes, GB18030 for four.
  wide.clear();
  while (!gb.empty()) {
    const std::size_t length = gbLength(gb);
    const std::string_view one = gb.substr(0, length);
    if (!toWide(length == 4 ? kGb18030 : kGbk, one, wide)) {
      if (!lenient) return std::nullopt;
      wide.push_back(L'\xFFFD');
      gb.remove_prefix(1);
      continue;
    }
    gb.remove_prefix(length);
  }
  return utf8Of(wide);
}

std::optional<std::string> utf8ToGb(std::string_view utf8, bool gbkOnly) {
  std::wstring wide;
  if (!toWide(CP_UTF8, utf8, wide)) return std::string(utf8.size(), '?');
  std::string out;
  if (fromWide(kGbk, wide, out)) return out;
  // Character by character, a surrogate pair being one.
  for (std::size_t at = 0; at < wide.size();) {
    const bool pair = at + 1 < wide.size() && wide[at] >= 0xD800 && wide[at] < 0xDC00;
    const std::wstring_view one(wide.data() + at, pair ? 2 : 1);
    if (!fromWide(kGbk, one, out) && (gbkOnly || !fromWide(kGb18030, one, out))) out.push_back('?');
    at += one.size();
  }
  return out;
}
