#include "console/encoding_names.h"

#include <array>

namespace {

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
  constexpr std::array<std::string_view, 5> kGbkNames = {"GBK", "GB2312", "GB18030", "CP936", "EUC-CN"};
  for (std::string_view name : kGbkNames) {
    if (sameIgnoringCase(codeset, name)) return TextEncoding::kGbk;
  }
  return TextEncoding::kUtf8;
}

TextEncoding encodingOfCodePage(unsigned codePage) {
  return codePage == 936 || codePage == 54936 ? TextEncoding::kGbk : TextEncoding::kUtf8;
}
