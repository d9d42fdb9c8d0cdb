// Converting names and sexes between the data file's encoding and the
// console's. A data file keeps the encoding it has: UTF-8, or the GB family
// (GBK's two-byte characters, and GB18030's four-byte ones for the
// characters GBK lacks). Words typed are converted into it before they are
// cut, stored or searched for; stored words are converted to the console's
// encoding only to be shown. Between two encodings of one family nothing is
// converted: the bytes pass as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/text_encoding.h"
#include "records/utf8_length.h"

/// True for GBK and GB18030, the two encodings of the GB family.
bool isGbFamily(TextEncoding encoding);

/// True when words pass between `a` and `b` unconverted: both UTF-8, or
/// both of the GB family.
bool sameFamily(TextEncoding a, TextEncoding b);

/// True when every byte of `bytes` is below 0x80.
bool isAscii(std::string_view bytes);

/// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
/// nothing above U+10FFFF, no sequence cut short.
bool isUtf8(std::string_view bytes);

/// True when `bytes` is text of `encoding`: well-formed UTF-8, or every
/// byte part of a character of the GB family (also when the system has no
/// converter to tell).
bool isTextOf(std::string_view bytes, TextEncoding encoding);

/// The encoding a data file of the GB family is kept in, for a console in
/// `console`: the console's own when it is of the GB family (its words then
/// pass unconverted and are cut as it cuts them); GB18030 otherwise, which
/// cuts every character of the family whole.
TextEncoding gbFileEncoding(TextEncoding console);

/// Converts `word`, text of `from`, into `to` for storing: a GB family
/// target gets GBK's two-byte code for each character GBK has and
/// GB18030's four-byte code for the others, so nothing is lost. Within one
/// family the bytes are returned as they are. Returns nothing when `word`
/// is not text of `from` (a byte that forms no character of it), or holds a
/// character that `to` has no code for.
std::optional<std::string> convertWord(std::string_view word, TextEncoding from, TextEncoding to);

/// The stored `word`, text of `from`, as UTF-8 for a file that must be
/// UTF-8 whatever the data file's encoding (an exported roster). Never
/// fails: a byte that forms no character of `from` becomes U+FFFD, as
/// `showWord` shows it on a UTF-8 console; ASCII, and a word of a UTF-8
/// file that is well-formed, are copied as they are.
std::string utf8Text(std::string_view word, TextEncoding from);

/// True when `showWord` gives `word` back unchanged: ASCII, or within one
/// family (but for characters GBK lacks on their way to a GBK console).
bool showsAsStored(std::string_view word, TextEncoding from, TextEncoding to);

/// True when `showsAsStored` holds for every word of `from` shown in `to`:
/// one family, and not the GB family on its way to a GBK console.
bool everyWordShowsAsStored(TextEncoding from, TextEncoding to);

/// Converts the stored `word`, text of `from`, into `to` for showing. Never
/// fails: a byte that forms no character of `from`, and a character that
/// `to` cannot hold (a GBK console lacks GB18030's own), are shown
/// as a replacement: U+FFFD in UTF-8 and GB18030, "?" in GBK. Within one
/// family the bytes are returned as they are, except that a GBK target
/// shows each character GBK lacks as "?".
std::string showWord(std::string_view word, TextEncoding from, TextEncoding to);
