// Windows' own strings, UTF-16, as the program's UTF-8. Built for Windows
// only: the disk and the console there both take names and text from the
// system this way.
#pragma once

#include <string>

/// The NUL-terminated `wide` in UTF-8; a unit that forms no character
/// (a lone surrogate) becomes U+FFFD.
std::string utf8OfWide(const wchar_t* wide);
