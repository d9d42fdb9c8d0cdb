// Filling in the fields of a text: the "{name}" places of texts.h.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

/// The values of a text's fields, by name (without the braces).
using TextFields = std::initializer_list<std::pair<std::string_view, std::string_view>>;

/// Returns `pattern` with each "{name}" of `fields` replaced by its value.
/// Only a whole "{name}" of a field counts: in GBK a brace byte can also be
/// the second byte of a Chinese character.
std::string fillText(std::string_view pattern, TextFields fields);
