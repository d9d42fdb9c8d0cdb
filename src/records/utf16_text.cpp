/*
 * Converts between UTF-16 bytes in either byte order and UTF-8. Decoding is incremental: bytes
 * pair into units, units into code points, and a half-finished pair waits in the decoder for the
 * next call, so `finish` must follow the last block. Encoding works on a whole string and keeps no
 * state. Neither direction handles the byte order mark: `decode` would treat one as an ordinary
 * character, and `appendUtf16` writes none.
 */
#include "records/utf16_text.h"

#include "records/gb_codec.h"
#include "records/text_codec.h"

namespace {

constexpr std::string_view kLittleEndianMark = "\xFF\xFE";
constexpr std::string_view kBigEndianMark = "\xFE\xFF";
constexpr std::uint32_t kReplacement = 0xFFFD;

bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

void appendUnit(std::uint16_t unit, Utf16Order order, std::string& out) {
  const auto high = static_cast<char>(unit >> 8);
  const auto low = static_cast<char>(unit & 0xFF);
  if (order == Utf16Order::kBigEndian) {
    out.push_back(high);
    out.push_back(low);
  } else {
    out.push_back(low);
    out.push_back(high);
  }
}

}  // namespace

// Fewer than two bytes match neither mark and give kNone, so the caller needs both bytes in hand
// before asking.
Utf16Order utf16MarkOrder(std::string_view start) {
  if (start.starts_with(kLittleEndianMark)) return Utf16Order::kLittleEndian;
  if (start.starts_with(kBigEndianMark)) return Utf16Order::kBigEndian;
  return Utf16Order::kNone;
}

std::string_view utf16Mark(Utf16Order order) {
  switch (order) {
    case Utf16Order::kLittleEndian:
      return kLittleEndianMark;
    case Utf16Order::kBigEndian:
      return kBigEndianMark;
    case Utf16Order::kNone:
      break;
  }
  return {};
}

void Utf16Decoder::decode(std::string_view bytes, std::string& out) {
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    // A negative value means no byte is held, since 0 is a valid first byte. An odd-sized block
    // leaves its last byte here for the next call.
    if (heldByte_ < 0) {
      heldByte_ = value;
      continue;
    }
    const auto first = static_cast<unsigned>(heldByte_);
    heldByte_ = -1;
    takeUnit(static_cast<std::uint16_t>(order_ == Utf16Order::kBigEndian ? first << 8 | value
                                                                         : value << 8 | first),
             out);
  }
}

void Utf16Decoder::takeUnit(std::uint16_t unit, std::string& out) {
  // Zero can mean "none pending" because a high surrogate is at least 0xD800.
  if (highHalf_ != 0) {
    const std::uint16_t high = highHalf_;
    highHalf_ = 0;
    if (isLowSurrogate(unit)) {
      appendUtf8(0x10000 + ((static_cast<std::uint32_t>(high) - 0xD800) << 10) + (unit - 0xDC00U), out);
      return;
    }
    // No return here: the unit that broke the pair is still handled below, and may itself be a
    // high surrogate.
    out.push_back('\0');  // a high surrogate without its low one
  }
  if (isHighSurrogate(unit)) {
    highHalf_ = unit;
  } else if (isLowSurrogate(unit)) {
    out.push_back('\0');  // a low surrogate without its high one
  } else {
    appendUtf8(unit, out);
  }
}

void Utf16Decoder::finish(std::string& out) {
  // Both can be pending when input stops inside the second half of a pair, which gives two NULs.
  if (highHalf_ != 0) out.push_back('\0');
  if (heldByte_ >= 0) out.push_back('\0');
  highHalf_ = 0;
  heldByte_ = -1;
}

void appendUtf16(std::string_view utf8, Utf16Order order, std::string& out) {
  for (std::size_t at = 0; at < utf8.size();) {
    std::uint32_t codePoint = kReplacement;
    // Checked first so that `nextCodePoint` meets only well-formed characters; each bad byte
    // becomes its own U+FFFD.
    if (utf8Length(utf8, at) == 0) {
      ++at;
    } else {
      codePoint = static_cast<unsigned char>(utf8[at]) < 0x80 ? static_cast<unsigned char>(utf8[at++])
                                                              : nextCodePoint(utf8, at);
    }
    if (codePoint < 0x10000) {
      appendUnit(static_cast<std::uint16_t>(codePoint), order, out);
    } else {
      // For example, U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
      const std::uint32_t above = codePoint - 0x10000;
      appendUnit(static_cast<std::uint16_t>(0xD800 + (above >> 10)), order, out);
      appendUnit(static_cast<std::uint16_t>(0xDC00 + (above & 0x3FF)), order, out);
    }
  }
}
