/*
 * Fills the named places of a message pattern in a single pass from left to right, copying
 * everything else byte for byte. Each opening brace is compared with the fields the caller gave,
 * and what matches none of them stays in the result as it is. Inserted values are not scanned
 * again, so braces inside a value, such as a file's name, are never taken for a field.
 */
#include "console/texts.h"

// Builds a new string and leaves the pattern and the values untouched, so the views need to stay
// valid only during the call. A field may occur several times in the pattern and is replaced each
// time; a field that the pattern lacks has no effect. When two fields have the same name, the
// first in the list is used.
std::string fillText(std::string_view pattern, TextFields fields) {
  std::string result;
  // The 64 extra bytes are room for the values, not a limit: the string grows when they need more.
  result.reserve(pattern.size() + 64);
  std::size_t at = 0;
  // `at` is the first byte of the pattern not yet dealt with. Each pass moves it past a whole
  // field or past a single byte.
  while (at < pattern.size()) {
    bool replaced = false;
    if (pattern[at] == '{') {
      for (const auto& [name, value] : fields) {
        // When the brace is the last byte, `at + 1` equals the pattern's size; `substr` allows
        // that and gives an empty view, which matches no field.
        const std::string_view rest = pattern.substr(at + 1);
        // The closing brace must follow the name directly, so a field "file" does not match
        // "{filename}". The name is tested first, which guarantees that `rest` is long enough for
        // the second `substr`; with a larger offset than its size, `substr` would throw.
        if (rest.starts_with(name) && rest.substr(name.size()).starts_with('}')) {
          // Appended as the bytes the caller gave, without conversion, so a value has to be in the
          // same encoding as the pattern already.
          result.append(value);
          // The 2 stands for the two braces: for "{file}" the step is 4 + 2 = 6 bytes, to the byte
          // after the closing brace.
          at += name.size() + 2;
          replaced = true;
          // `at` has moved, so comparing further fields would look at a different place in the
          // pattern; the next place is handled by the next pass of the outer loop.
          break;
        }
      }
    }
    // Also taken by an opening brace that starts no given field, so an unknown "{name}" appears in
    // the output with its braces. A character of several bytes is copied over several passes and
    // arrives whole, since its bytes keep their order.
    if (!replaced) result.push_back(pattern[at++]);
  }
  return result;
}
