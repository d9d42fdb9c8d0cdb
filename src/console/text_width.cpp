/*
 * Measures UTF-8 text in console columns and finds how much of it fits a given number of columns.
 * Both public functions walk the text from its first byte through the same helper, which decodes
 * one character and looks its code point up in a table of wide ranges; one adds up the columns to
 * the end, the other stops before the character that would pass the limit. Because they share that
 * helper, a prefix cut by one never measures wider than its limit in the other. Nothing is kept
 * between calls, and every step moves on by at least one byte, so malformed input cannot stall a
 * walk.
 */
#include "console/text_width.h"

#include "records/utf8_length.h"

namespace {

// The characters counted as two columns, in ranges of code points.
constexpr struct {
  // Both ends are included, so a single character is a range whose ends are equal, as U+00B7 is.
  // The lookup tries the ranges one after another and stops at the first that holds the point, so
  // their order does not affect the result. A code point in none of them counts as one column.
  char32_t low, high;
} kWide[] = {{0x00B7, 0x00B7}, {0x1100, 0x115F}, {0x2010, 0x2027}, {0x2460, 0x24FF},
             {0x2500, 0x25FF}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
             {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
             {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD}};

// The character at `at` of `text`: its length in bytes (one for a byte of
// no character) and its columns.
struct Character {
  // Never 0: the walks below advance by this amount and would not end otherwise.
  std::size_t bytes;
  // Either 1 or 2; no character counts as 0, so a combining mark or a control character such as a
  // tab also adds one column.
  std::size_t columns;
};

// Decodes the character into its code point, then searches the table for it. The caller must pass
// an `at` inside the text, since the lead byte is read without a check of its own.
Character characterAt(std::string_view text, std::size_t at) {
  const std::size_t length = utf8Length(text, at);
  // A length of 0 or 1 gives the same answer, one byte and one column, so a byte that belongs to
  // no character is stepped over alone and the next one is tried afresh. It also means that the
  // decoding below only sees sequences of two bytes or more.
  if (length <= 1) return {1, 1};
  const auto lead = static_cast<unsigned char>(text[at]);
  // The shift strips the length marker from the lead byte: the mask is 0x1F for two bytes, 0x0F
  // for three and 0x07 for four. For the bytes E4 B8 AD (中) it leaves 0xE4 & 0x0F = 4.
  char32_t point = lead & (0x7FU >> length);
  // Reads the following bytes without checking the end of the text, so it relies on `utf8Length`
  // returning only lengths that fit in what is left of it.
  for (std::size_t k = 1; k < length; ++k) {
    // Each following byte adds its low six bits. In the example, 4 becomes 0x138 with B8 and then
    // 0x4E2D with AD. The cast comes first because `char` may be signed, and a negative value
    // would be sign-extended when it is widened.
    point = (point << 6U) | (static_cast<unsigned char>(text[at + k]) & 0x3FU);
  }
  for (const auto& range : kWide) {
    // 0x4E2D lies between 0x4E00 and 0x9FFF, so 中 takes three bytes and two columns.
    if (point >= range.low && point <= range.high) return {length, 2};
  }
  // Characters of several bytes that are not in the table, such as é (U+00E9), take one column.
  return {length, 1};
}

}  // namespace

// Adds up the columns character by character; an empty text gives 0. "A中" gives 1 + 2 = 3 although
// it has four bytes, so the result must not be used as a byte count or an offset.
std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  // The step depends on the character just read, so `at` moves in the body and stays on the start
  // of a character.
  for (std::size_t at = 0; at < text.size();) {
    const Character character = characterAt(text, at);
    width += character.columns;
    at += character.bytes;
  }
  return width;
}

// Takes characters from the front while they still fit. The result is a byte offset that can be
// passed to `substr`, and it equals the size of the text when all of it fits. With `columns` 0 it
// is 0, since every character takes at least one column.
std::size_t bytesWithin(std::string_view text, std::size_t columns) {
  std::size_t width = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const Character character = characterAt(text, at);
    // Tested before the character is counted, so a wide one is never split over the limit. For
    // "A中" and 2 columns, A brings the width to 1, then 1 + 2 exceeds 2 and the result is 1 byte,
    // leaving one column unused. The walk ends here even if a narrower character further on would
    // fit, because the result has to be a prefix.
    if (width + character.columns > columns) break;
    width += character.columns;
    at += character.bytes;
  }
  return at;
}
