// A Windows console's input, read in UTF-16 and kept as UTF-8 until the
// terminal takes it. Built for Windows only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

// Reads a console's input as the user typed it, whatever the console's code
// pages, and gives it as UTF-8.
class ConsoleReader {
 public:
  /// Reads what the console `input` gives at once (a line, or as much of one
  /// as fits), marked as `Interruption::readMarked` marks it, and adds it in UTF-8 to the
  /// text not yet taken. Returns false when the read failed, gave nothing
  /// (the input has ended) or an event after the first `since` came.
  bool readMore(HANDLE input, unsigned since);

  /// The text read and not yet taken.
  std::string_view text() const { return std::string_view(text_).substr(taken_); }

  /// Takes the first `count` bytes of `text()`.
  void take(std::size_t count) {
    taken_ += count;
    if (taken_ < text_.size()) return;
    text_.clear();
    taken_ = 0;
  }

  /// Drops what was read and not taken, the first half of a pair too.
  void forget() {
    text_.clear();
    taken_ = 0;
    heldHalf_ = 0;
  }

 private:
  // A line of up to this many UTF-16 units comes in one read.
  static constexpr DWORD kReadUnits = 4096;
  std::string text_;
  std::size_t taken_ = 0;
  wchar_t heldHalf_ = 0;
};
