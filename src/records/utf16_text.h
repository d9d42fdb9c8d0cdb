// Data files in UTF-16, as Windows' Notepad saves "Unicode": a byte-order
// mark, then two bytes a unit. The loader reads such a file as UTF-8, and
// every save writes it back in the byte order it had, after its mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The byte order of a data file's UTF-16, or none.
enum class Utf16Order {
  kNone,          ///< the file is not UTF-16
  kLittleEndian,  ///< the mark FF FE: the low byte of each unit first
  kBigEndian,     ///< the mark FE FF: the high byte first
};

/// The byte order whose mark `start` begins with; kNone when it begins with
/// neither.
Utf16Order utf16MarkOrder(std::string_view start);

/// The byte-order mark of `order`: FF FE or FE FF; empty for kNone.
std::string_view utf16Mark(Utf16Order order);

/// Turns the UTF-16 of one byte order into UTF-8, a piece at a time: a unit
/// or surrogate pair split between two pieces is joined. What is no UTF-16
/// character (a lone surrogate, a last odd byte) becomes a NUL byte, the
/// mark of damage that the loader skips and reports as it does a power
/// cut's.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(Utf16Order order) : order_(order) {}

  /// Appends to `out` the UTF-8 of `bytes`, the next bytes of the text
  /// after the mark.
  void decode(std::string_view bytes, std::string& out);
  /// Appends what the end of the text leaves: a NUL byte for a unit cut
  /// short or a high surrogate without its low one.
  void finish(std::string& out);

 private:
  void takeUnit(std::uint16_t unit, std::string& out);

  Utf16Order order_;
  int heldByte_ = -1;           // the first byte of a unit whose second is to come
  std::uint16_t highHalf_ = 0;  // a high surrogate whose low one is to come
};

/// Appends `utf8` to `out` as UTF-16 of `order` (not kNone). A byte that
/// starts no UTF-8 character is written as U+FFFD.
void appendUtf16(std::string_view utf8, Utf16Order order, std::string& out);
