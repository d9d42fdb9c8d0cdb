// The GB family's half of converting words: GBK's one- and two-byte
// characters, and GB18030's codes for the characters GBK lacks. Both
// systems convert by the same tables, so a file reads the same on each: the
// two-byte codes as the system's own converter reads them (glibc's GB18030,
// Windows' code page 936), but for the codes GB18030 gives characters GBK
// lacks; the four-byte codes by gb18030_tables.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Converts `gb`, text of the GB family, into UTF-8. A byte that starts no
/// character of the family makes it return nothing, or, when `lenient`,
/// becomes U+FFFD while the rest is converted. Returns nothing, too, when
/// the system has no converter for GBK.
std::optional<std::string> gbToUtf8(std::string_view gb, bool lenient);

/// Converts `utf8`, which must be well-formed UTF-8, into the GB family:
/// GBK's code for each character GBK has; for the others GB18030's code (or
/// `formerTwoByteCode`'s for the few the 2022 edition has none for), or "?"
/// when `gbkOnly`. Returns nothing when the system has no converter for
/// GBK, or, unless `gbkOnly`, when a character has no code at all.
std::optional<std::string> utf8ToGb(std::string_view utf8, bool gbkOnly);

/// Reads the well-formed UTF-8 character at `at` of `utf8`, moving `at`
/// past it.
std::uint32_t nextCodePoint(std::string_view utf8, std::size_t& at);

/// The character the system's own converter reads the two-byte code `lead`,
/// `trail` as; 0 when it reads none, or has no converter. Each system's
/// file defines it; it is asked once for each code, the first time a word
/// is converted.
std::uint32_t systemTwoByteCharacter(unsigned char lead, unsigned char trail);

/// Appends the UTF-8 of `codePoint`, a Unicode scalar value, to `out`.
void appendUtf8(std::uint32_t codePoint, std::string& out);
