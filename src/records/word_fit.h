// Cutting a word to fit a fixed-size, NUL-terminated field without splitting
// a character in two.
#pragma once

#include <cstddef>
#include <string_view>

#include "records/text_encoding.h"

/// How many leading bytes of `word` to keep in a field of `capacity` bytes,
/// terminator included. Returns `word.size()` when the whole word fits;
/// otherwise the length of the longest prefix of whole characters of
/// `encoding` that leaves room for the terminator. Bytes that do not form a
/// character of `encoding` count singly. GBK and GB18030 cut alike, as a
/// file of the GB family is written in either (GBK's codes, and GB18030's
/// four-byte ones for the characters GBK lacks): a lead byte (0x81 to 0xFE)
/// followed by a trail byte (0x40 to 0x7E, 0x80 to 0xFE) is one character,
/// and a lead byte followed by a digit starts a four-byte one (lead, digit,
/// lead, digit). `word` must hold at least
/// `capacity` bytes when it is too long, so that the first dropped byte can
/// be seen.
std::size_t fitWord(std::string_view word, std::size_t capacity, TextEncoding encoding);

/// The length in bytes of the GB18030 character that starts at `at` in
/// `word`, by its form: four for a lead byte, a digit, a lead byte and a
/// digit; two for a lead byte and a trail byte, GBK's characters; one for
/// anything else. A four-byte character whose end lies past `word` counts
/// as four.
std::size_t gb18030Length(std::string_view word, std::size_t at);
