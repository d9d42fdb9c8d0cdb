// Whether a stream of bytes that arrives in pieces is all ASCII, and
// whether it is all well-formed UTF-8, found in one pass over each piece as
// it arrives, eight ASCII bytes at a time.
#pragma once

#include <array>
#include <cstddef>

/// Checks a stream of bytes, piece by piece, as `isAscii` and `isUtf8`
/// would check it whole. A character cut in two by the end of a piece is
/// held until the next piece finishes it, or `finish` says none will.
class Utf8Check {
 public:
  /// Checks the next `size` bytes of the stream.
  void add(const char* data, std::size_t size);
  /// Ends the stream: a character still cut short is no UTF-8.
  void finish();

  /// True while no byte added so far is 0x80 or more.
  bool ascii() const { return ascii_; }
  /// True while every character added so far is well-formed UTF-8, not
  /// counting one cut short by the end of the last piece before `finish`.
  /// So any run of bytes added so far that ends before an ASCII byte also
  /// added, or before the end that `finish` told of, is well-formed UTF-8.
  bool utf8() const { return utf8_; }

 private:
  /// Holds `byte` as the next byte of the character cut short. Returns
  /// false, the stream then being no UTF-8, when it cannot go on one.
  bool holdCut(char byte);

  std::array<unsigned char, 4> pending_{};  // the start of a character cut short
  std::size_t pendingSize_ = 0;
  bool ascii_ = true;
  bool utf8_ = true;
};
