// The GB family's half of converting words, done with the system's own
// converter: iconv on POSIX systems, code pages 936 and 54936 on Windows.
// The family is GBK's one- and two-byte characters and GB18030's four-byte
// ones, which hold every character GBK lacks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Converts `gb`, text of the GB family, into UTF-8: a two-byte character
/// as GBK reads it, a four-byte one as GB18030 does. A byte that starts no
/// character of the family makes it return nothing, or, when `lenient`,
/// becomes U+FFFD while the rest is converted. Returns nothing, too, when
/// the system has no converter for the family.
std::optional<std::string> gbToUtf8(std::string_view gb, bool lenient);

/// Converts `utf8`, which must be well-formed UTF-8, into the GB family:
/// GBK's code for each character GBK has; for the others GB18030's
/// four-byte code, or "?" when `gbkOnly`. Returns nothing only when the
/// system has no converter for the family.
std::optional<std::string> utf8ToGb(std::string_view utf8, bool gbkOnly);
