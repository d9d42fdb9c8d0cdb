// How wide a text shows on a console with a monospaced font, for output that
// must fit a console's 80 columns.
#pragma once

#include <cstddef>
#include <string_view>

/// The columns the UTF-8 `text` takes: two for a wide character (Chinese,
/// Japanese and Korean characters, fullwidth forms) and for those that a
/// Chinese console draws wide though other consoles may not (the quotation
/// marks and dashes of Chinese text, the middle dot of names such as
/// 阿依古丽·买买提, box and block characters), so that a text measured here
/// fits both; one for any other character, and for a byte of none.
std::size_t displayWidth(std::string_view text);

/// How many leading bytes of the UTF-8 `text` take at most `columns`, as
/// `displayWidth` counts them: whole characters only.
std::size_t bytesWithin(std::string_view text, std::size_t columns);
