// Reading whitespace-separated tokens (integers and words) from a byte
// stream, with the rules of the input conversions "%d" and "%s": a read takes
// its token and the whitespace before it, and nothing more. A line ends at
// an LF, a CR, or a CR LF, which is one line end. A NUL byte is whitespace
// to the console's input; in a data file it is damage (see `NulBytes`).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

#include "records/byte_source.h"
#include "records/text_encoding.h"

/// How many NUL bytes follow the bytes that `TokenScanner::held` gives.
inline constexpr std::size_t kHeldPadding = 16;

/// What a read found.
enum class ScanResult {
  kOk,          ///< a token was read
  kEnd,         ///< the input ended before a token began
  kNotANumber,  ///< an integer was expected; no digit came (a sign may have been taken)
  kOutOfRange,  ///< the digits were taken, but the value does not fit in 32 bits
  kNul,         ///< a NUL byte stands where a token should begin (only where NULs are damage)
};

/// What a NUL byte is to a scanner.
enum class NulBytes {
  kSpace,   ///< whitespace: skipped, and it ends a word
  kDamage,  ///< no part of any token, and never skipped as whitespace: a token
            ///< ends before it, a read that meets it first returns kNul, and
            ///< only `skipNuls` takes it
};

/// How a scanner cuts a word too long for its field.
enum class WordCut {
  kByEncoding,  ///< at whole characters of the scanner's encoding
  kByWord,      ///< by the word's own encoding: at whole UTF-8 characters when
                ///< what that keeps is valid UTF-8 (a data file's word may be
                ///< UTF-8 whatever the file's encoding), else as `kByEncoding`
};

/// Which ways a scanner reads its tokens.
enum class ScanPaths {
  kFast,        ///< straight from the buffer, many bytes at a time, where
                ///< it holds the whole token; byte by byte where not
  kByteByByte,  ///< byte by byte always: the reference that the fast ways
                ///< must agree with, for tests
};

/// Scans tokens from a `ByteSource` through a fixed-size buffer.
class TokenScanner {
 public:
  /// Scans `source`, which must outlive the scanner, reading it in blocks of
  /// `bufferSize` bytes; over-long words are cut at whole characters of
  /// `encoding`, or of their own, as `cut` says; NUL bytes are what `nul`
  /// says; tokens are read as `paths` says.
  TokenScanner(ByteSource& source, TextEncoding encoding, std::size_t bufferSize = std::size_t{64} * 1024,
               NulBytes nul = NulBytes::kSpace, WordCut cut = WordCut::kByEncoding,
               ScanPaths paths = ScanPaths::kFast);

  /// Skips whitespace, line ends included. Returns false when the input ends.
  bool skipSpace() {
    // Nothing above the space is whitespace: the usual next byte is seen at once.
    if (position_<length_&& static_cast<unsigned char>(buffer_[position_])> ' ') return true;
    return skipSpaceSlowly();
  }

  /// Returns true when the next byte is a NUL that is damage, not whitespace.
  bool atNul();

  /// Takes a run of NUL bytes and the whitespace among and after them, and
  /// sets `lastLine` to the line of the run's last NUL. Returns how many NUL
  /// bytes it took: 0, taking nothing, when the next byte is not a NUL.
  std::uint64_t skipNuls(long& lastLine);

  /// Reads an optionally signed decimal integer after any whitespace; the
  /// first byte after the digits stays unread. Returns kOk with `value` set,
  /// kEnd, kNotANumber, kOutOfRange or kNul.
  ScanResult readInt(std::int32_t& value);

  /// Reads one word after any whitespace: the bytes up to the next whitespace
  /// or NUL byte, which stays unread. Stores as much of it as fits in `field` of
  /// `capacity` bytes (whole characters, NUL-terminated; capacity at most
  /// 255) and drops the rest, setting `cut` when anything was dropped.
  /// Returns kOk, kEnd or kNul.
  ScanResult readWord(char* field, std::size_t capacity, bool& cut);

  /// Returns how many bytes the last `readWord` that returned kOk stored,
  /// the terminator not counted.
  std::size_t wordSize() const { return wordSize_; }

  /// Discards the rest of the current line, its line end included (of a
  /// CR LF, the LF only when it has already arrived: it is whitespace to
  /// every later read and never counts as a line end of its own). Where
  /// NULs are damage it stops before a NUL, which `skipNuls` can then count.
  /// Returns false when the input ended before a line end or such a NUL came.
  bool skipLine();

  /// Takes the next byte when it is `byte`, without skipping whitespace
  /// first. Returns whether it took it.
  bool skipByte(unsigned char byte);

  /// Takes the blanks after the last token up to the line end. Returns true
  /// when nothing but blanks is left on the current line (a NUL that is
  /// damage is no blank).
  bool restOfLineBlank();

  /// From now until the next call, keeps each line after the current one
  /// from its start however long it grows (the buffer grows with it), so
  /// that `rewindToLineStart` can always go back to it. The current line and
  /// those before it are kept only while they fit in the buffer.
  void holdLaterLines() { heldAfter_ = line_; }

  /// Goes back to the start of the current line, so that its bytes are read
  /// again. Returns false, and stays where it is, when the start is no longer
  /// held (a line longer than the buffer, and not held by `holdLaterLines`,
  /// or held but with no memory left to grow the buffer).
  bool rewindToLineStart();

  /// The bytes held from the next unread one on, for a caller that reads
  /// tokens from them in place (and then takes them with `takeHeld`): they
  /// are followed by `kHeldPadding` NUL bytes, so that such a caller may
  /// look that far past their end without a test for it. Empty when the
  /// scanner reads byte by byte (`ScanPaths::kByteByByte`).
  std::string_view held() const {
    return paths_ == ScanPaths::kFast ? std::string_view(buffer_.get() + position_, length_ - position_)
                                      : std::string_view();
  }

  /// Takes the first `size` bytes of `held()`, none of which may be a CR or
  /// an LF: what reading them token by token would have taken.
  void takeHeld(std::size_t size) {
    assert(size <= length_ - position_);
    assert(held().substr(0, size).find_first_of("\r\n") == std::string_view::npos);
    position_ += size;
  }

  /// As `takeHeld` (`size` at least 1), and then the LF right after those
  /// bytes, if it is held, as the end of their line.
  void takeHeldLine(std::size_t size) {
    assert(size >= 1);
    takeHeld(size);
    if (position_ < length_ && buffer_[position_] == '\n') {
      ++position_;
      lineStart_ = position_;
      ++line_;
    }
  }

  /// Returns the number, from 1, of the line that the next unread byte is on.
  long line() const { return line_; }

 private:
  /// As `skipSpace`, byte by byte.
  bool skipSpaceSlowly();
  /// Returns the next byte without taking it, or -1 when the input has ended.
  int peek();
  /// Takes the byte that `peek` returned. Returns true when it ended a line.
  bool take();
  /// Returns true when the held byte at `index` ends a line: a CR, or an LF
  /// that does not follow a CR.
  bool endsLineAt(std::size_t index) const;
  /// Reads the next block of the input, keeping the current line's bytes
  /// when they can be kept. Returns false when the input has ended.
  bool refill();
  /// Returns true when `byte` is whitespace to this scanner.
  bool blank(int byte) const;
  /// Writes the NUL bytes that follow the bytes held (see `held`).
  void padHeld();
  /// Doubles the buffer, keeping what it holds. Returns false when there is
  /// no memory for it.
  bool grow();

  /// `lineStart_` when the current line began before the bytes now held.
  static constexpr std::size_t kLost = static_cast<std::size_t>(-1);

  ByteSource& source_;
  TextEncoding encoding_;
  NulBytes nul_;
  WordCut cut_;
  ScanPaths paths_;
  std::unique_ptr<char[]> buffer_;  // capacity_ bytes, and kHeldPadding more
  std::size_t capacity_;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  std::size_t lineStart_ = 0;  // where the current line starts in buffer_, or kLost
  bool ended_ = false;
  bool crBeforeBuffer_ = false;  // the byte just before buffer_[0] was a CR
  long line_ = 1;
  std::size_t wordSize_ = 0;
  long heldAfter_ = std::numeric_limits<long>::max();  // lines after this one are kept whole
};
