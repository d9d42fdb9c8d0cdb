/*
 * Maps codeset names and code page numbers to encodings, and answers apart from that whether
 * blocks can be shown. The two answers can differ: "GB2312" gives GBK but no blocks, and an
 * unlisted name gives UTF-8 but no blocks.
 */
#include "console/encoding_names.h"

#include <algorithm>
#include <array>

namespace {

// Changes only ASCII a to z, whatever the C locale is; other bytes pass through as they are.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace

TextEncoding encodingOfCodeset(std::string_view codeset) {
  if (sameIgnoringCase(codeset, "GB18030")) return TextEncoding::kGb18030;
  constexpr std::array<std::string_view, 4> kGbkNames = {"GBK", "GB2312", "CP936", "EUC-CN"};
  for (std::string_view name : kGbkNames) {
    if (sameIgnoringCase(codeset, name)) return TextEncoding::kGbk;
  }
  // An empty or unlisted name also ends here, so this result doesn't prove the codeset is UTF-8.
  return TextEncoding::kUtf8;
}

bool codesetShowsBlocks(std::string_view codeset) {
  constexpr std::array<std::string_view, 5> kNames = {"UTF-8", "UTF8", "GBK", "CP936", "GB18030"};
  return std::ranges::any_of(kNames, [&](std::string_view name) { return sameIgnoringCase(codeset, name); });
}

bool codePageShowsBlocks(unsigned codePage) {
  return codePage == 65001 || codePage == 936 || codePage == 54936;
}

TextEncoding encodingOfCodePage(unsigned codePage) {
  switch (codePage) {
    case 936:
      return TextEncoding::kGbk;
    case 54936:
      return TextEncoding::kGb18030;
    default:
      return TextEncoding::kUtf8;
  }
}
