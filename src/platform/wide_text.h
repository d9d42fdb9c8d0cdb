// Windows' own strings, UTF-16, and the program's bytes, both ways: the
// one pair of conversions that every Windows file uses. Built for Windows
// only: the disk and the console there take names and text from the
// system, and give them to it, this way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// What a conversion into UTF-16 does with bytes that form no character
/// of their code page.
enum class Unreadable {
  kRefused,   ///< the conversion fails
  kReplaced,  ///< each becomes a stand-in: U+FFFD in UTF-8, the code page's default character in others
};

/// `text`, in the code page `codePage` (CP_UTF8 for UTF-8, CP_ACP for the
/// ANSI code page, 936 for GBK...), in UTF-16; empty for empty `text`.
/// Nothing when the system cannot convert it, or when a byte forms no
/// character and `unreadable` is kRefused.
std::optional<std::wstring> wideOf(std::string_view text, unsigned codePage, Unreadable unreadable);

/// `wide` in UTF-8; a unit that forms no character (a lone surrogate)
/// becomes U+FFFD. Empty for empty `wide`, and when the system cannot
/// convert it.
std::string utf8OfWide(std::wstring_view wide);

/// True for the first half of a surrogate pair.
inline bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
