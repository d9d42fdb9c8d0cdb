#include "records/text_codec.h"

#include <algorithm>
#include <utility>

#include "records/gb18030_tables.h"
#include "records/gb_codec.h"
#include "records/word_fit.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

unsigned char byteAt(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

}  // namespace

namespace {

// `bytes` with each byte that starts no UTF-8 character as U+FFFD.
std::string wellFormedUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8Length(bytes, at);
    if (length == 0) {
      out.append(kReplacement);
      ++at;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

// True when `gb` holds a character that GBK lacks: a four-byte one, or one
// of GB18030's own two-byte codes (their lead bytes are few, and looked at
// first).
bool hasCharacterGbkLacks(std::string_view gb) {
  for (std::size_t at = 0; at < gb.size();) {
    const std::size_t length = gb18030Length(gb, at);
    if (length == 4 && at + 4 <= gb.size()) return true;
    if (length == 2) {
      const auto lead = static_cast<unsigned char>(gb[at]);
      const auto code = static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(gb[at + 1]));
      const bool extraLead = lead == 0xA2 || lead == 0xA6 || lead == 0xA8 || lead == 0xA9 || lead == 0xFE;
      if (extraLead && extraTwoByteCharacter(code)) return true;
    }
    at += length;
  }
  return false;
}

}  // namespace

bool isGbFamily(TextEncoding encoding) { return encoding != TextEncoding::kUtf8; }

bool sameFamily(TextEncoding a, TextEncoding b) { return isGbFamily(a) == isGbFamily(b); }

bool isAscii(std::string_view bytes) {
  return std::ranges::all_of(bytes, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

bool isUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    if (byteAt(bytes, at) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = utf8Length(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool isTextOf(std::string_view bytes, TextEncoding encoding) {
  if (isAscii(bytes)) return true;
  if (!isGbFamily(encoding)) return isUtf8(bytes);
  return gbToUtf8(bytes, false).has_value() || !gbToUtf8("", true).has_value();
}

TextEncoding gbFileEncoding(TextEncoding console) {
  return isGbFamily(console) ? console : TextEncoding::kGb18030;
}

std::optional<std::string> convertWord(std::string_view word, TextEncoding from, TextEncoding to) {
  if (sameFamily(from, to) || isAscii(word)) return std::string(word);
  if (isGbFamily(to)) {
    if (!isUtf8(word)) return std::nullopt;
    return utf8ToGb(word, false);
  }
  return gbToUtf8(word, false);
}

std::string utf8Text(std::string_view word, TextEncoding from) {
  if (isAscii(word)) return std::string(word);
  // A short GB word may have the form of UTF-8 too (叶平 reads as Ҷƽ): the
  // file's encoding decides, never the word's form.
  if (isGbFamily(from)) {
    if (std::optional<std::string> utf8 = gbToUtf8(word, true)) return std::move(*utf8);
  } else if (isUtf8(word)) {
    return std::string(word);
  }
  // Without the system's converter the bytes form no character it knows.
  return wellFormedUtf8(word);
}

bool everyWordShowsAsStored(TextEncoding from, TextEncoding to) {
  // A GBK console lacks some of the family's characters.
  return sameFamily(from, to) && (to != TextEncoding::kGbk || !isGbFamily(from));
}

bool showsAsStored(std::string_view word, TextEncoding from, TextEncoding to) {
  if (!sameFamily(from, to)) return isAscii(word);
  return everyWordShowsAsStored(from, to) || !hasCharacterGbkLacks(word);
}

std::string showWord(std::string_view word, TextEncoding from, TextEncoding to) {
  if (showsAsStored(word, from, to)) return std::string(word);
  // A GBK console lacks some of the family's characters: they alone are replaced.
  // Without the system's converter, the bytes are all there is to show.
  std::optional<std::string> shown;
  if (sameFamily(from, to)) {
    if (const std::optional<std::string> utf8 = gbToUtf8(word, true)) shown = utf8ToGb(*utf8, true);
  } else if (isGbFamily(to)) {
    shown = utf8ToGb(wellFormedUtf8(word), to == TextEncoding::kGbk);
  } else {
    shown = gbToUtf8(word, true);
  }
  return shown ? std::move(*shown) : std::string(word);
}
