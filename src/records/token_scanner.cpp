#include "records/token_scanner.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "records/byte_runs.h"
#include "records/text_codec.h"
#include "records/word_fit.h"

namespace {

// The bytes that "%d" and "%s" skip and that end a word.
bool isSpace(int byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

// The bytes that end a word: whitespace and NUL. A field is NUL-terminated,
// so a NUL kept inside a word would hide the rest of it and one first would
// leave the field empty, and either would be saved as a line that no longer
// reads back as the record.
bool endsWord(int byte) { return isSpace(byte) || byte == '\0'; }

bool isDigit(int byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

TokenScanner::TokenScanner(ByteSource& source, TextEncoding encoding, std::size_t bufferSize, NulBytes nul,
                           WordCut cut, ScanPaths paths)
    : source_(source),
      encoding_(encoding),
      nul_(nul),
      cut_(cut),
      paths_(paths),
      buffer_(new char[bufferSize + kHeldPadding]),
      capacity_(bufferSize) {
  padHeld();
}

void TokenScanner::padHeld() { std::memset(buffer_.get() + length_, 0, kHeldPadding); }

bool TokenScanner::blank(int byte) const {
  return isSpace(byte) || (byte == '\0' && nul_ == NulBytes::kSpace);
}

int TokenScanner::peek() {
  if (position_ == length_ && !refill()) return -1;
  return static_cast<unsigned char>(buffer_[position_]);
}

bool TokenScanner::refill() {
  if (ended_) return false;
  // Keep the current line's bytes read so far, so that it can be read again:
  // while they fit, or, for a line that is held, in a buffer grown for them.
  const bool keep =
      lineStart_ != kLost && (length_ - lineStart_ < capacity_ || (line_ > heldAfter_ && grow()));
  const std::size_t from = keep ? lineStart_ : length_;
  if (from > 0) crBeforeBuffer_ = buffer_[from - 1] == '\r';
  const std::size_t kept = length_ - from;
  if (from > 0) std::memmove(buffer_.get(), buffer_.get() + from, kept);
  lineStart_ = keep ? 0 : kLost;
  const std::size_t got = source_.read(buffer_.get() + kept, capacity_ - kept);
  position_ = kept;
  length_ = kept + got;
  padHeld();
  if (got == 0) ended_ = true;
  return got != 0;
}

bool TokenScanner::grow() {
  if (capacity_ > std::numeric_limits<std::size_t>::max() / 2) return false;
  const std::size_t larger = capacity_ * 2;
  if (larger > std::numeric_limits<std::size_t>::max() - kHeldPadding) return false;
  std::unique_ptr<char[]> bigger(new (std::nothrow) char[larger + kHeldPadding]);
  if (bigger == nullptr) return false;
  std::memcpy(bigger.get(), buffer_.get(), length_ + kHeldPadding);
  buffer_ = std::move(bigger);
  capacity_ = larger;
  return true;
}

bool TokenScanner::endsLineAt(std::size_t index) const {
  const char byte = buffer_[index];
  if (byte == '\r') return true;
  if (byte != '\n') return false;
  return !(index > 0 ? buffer_[index - 1] == '\r' : crBeforeBuffer_);
}

bool TokenScanner::take() {
  const char byte = buffer_[position_];
  if (byte != '\n' && byte != '\r') {
    ++position_;
    return false;
  }
  const bool ends = endsLineAt(position_);
  ++position_;
  lineStart_ = position_;  // after a CR LF, the next line starts after its LF
  if (ends) ++line_;
  return ends;
}

bool TokenScanner::skipSpaceSlowly() {
  for (;;) {
    // Scan the buffered bytes directly; refill only when they run out.
    while (position_ < length_) {
      const auto byte = static_cast<unsigned char>(buffer_[position_]);
      if (byte > ' ' || !blank(byte)) return true;  // nothing above the space is blank
      take();
    }
    if (peek() < 0) return false;
  }
}

bool TokenScanner::atNul() { return nul_ == NulBytes::kDamage && peek() == '\0'; }

std::uint64_t TokenScanner::skipNuls(long& lastLine) {
  std::uint64_t count = 0;
  if (!atNul()) return 0;
  for (int byte = peek(); byte == '\0' || isSpace(byte); byte = peek()) {
    if (byte == '\0') {
      ++count;
      lastLine = line_;
    }
    take();
  }
  return count;
}

ScanResult TokenScanner::readInt(std::int32_t& value) {
  if (!skipSpace()) return ScanResult::kEnd;
  // The usual case, read straight from the buffer: a number of up to eight
  // digits with its next byte held too. Anything else takes the way below.
  if (paths_ == ScanPaths::kFast && length_ - position_ >= 10) {
    const char* next = buffer_.get() + position_;
    const bool negative = *next == '-';
    if (negative || *next == '+') ++next;
    std::uint32_t magnitude = 0;
    const int digits = leadingDigits(next, magnitude);
    if (digits > 0 && !isDigit(next[digits])) {
      position_ = static_cast<std::size_t>(next + digits - buffer_.get());
      value = negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
      return ScanResult::kOk;
    }
  }
  bool negative = false;
  int byte = peek();
  if (byte == '\0') return ScanResult::kNul;  // only where NULs are damage: else skipped above
  if (byte == '+' || byte == '-') {
    negative = byte == '-';
    take();
    byte = peek();
  }
  if (!isDigit(byte)) return ScanResult::kNotANumber;
  // Accumulate the magnitude; once it passes 2^31 further digits only need taking.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  std::uint64_t magnitude = 0;
  do {
    if (magnitude <= kLimit) magnitude = magnitude * 10 + static_cast<std::uint64_t>(byte - '0');
    take();
    byte = peek();
  } while (isDigit(byte));
  if (magnitude > (negative ? kLimit : kLimit - 1)) return ScanResult::kOutOfRange;
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  return ScanResult::kOk;
}

ScanResult TokenScanner::readWord(char* field, std::size_t capacity, bool& cut) {
  assert(capacity >= 1 && capacity <= 255);
  cut = false;
  if (!skipSpace()) return ScanResult::kEnd;
  if (buffer_[position_] == '\0') return ScanResult::kNul;  // only where NULs are damage
  // The usual case, read straight from the buffer: a word that fits and
  // whose end is held. Anything else takes the way below.
  if (paths_ == ScanPaths::kFast) {
    const char* const start = buffer_.get() + position_;
    const char* const held = buffer_.get() + length_;
    // Every whitespace byte and NUL is at or below the space, so looking for
    // the first such byte finds the end of most words. So are the other
    // control bytes, which belong to the word: a word stopped at one of
    // those takes the way below.
    const char* const end = wordEnd(start, held);
    const auto size = static_cast<std::size_t>(end - start);
    if (end < held && endsWord(static_cast<unsigned char>(*end)) && size < capacity) {
      std::memcpy(field, start, size);
      field[size] = '\0';
      position_ += size;
      wordSize_ = size;
      return ScanResult::kOk;
    }
  }
  // Gather one byte more than the field keeps, so that fitWord can see where
  // the first dropped character starts.
  char gathered[256];
  std::size_t size = 0;
  for (int byte = peek(); byte >= 0 && !endsWord(byte); byte = peek()) {
    if (size < capacity) {
      gathered[size++] = static_cast<char>(byte);
    } else {
      cut = true;
    }
    take();
  }
  const std::string_view word(gathered, size);
  std::size_t keep = 0;
  if (cut_ == WordCut::kByWord) keep = fitWord(word, capacity, TextEncoding::kUtf8);
  if (cut_ == WordCut::kByEncoding || !isUtf8(word.substr(0, keep)))
    keep = fitWord(word, capacity, encoding_);
  if (keep < size) cut = true;
  std::memcpy(field, gathered, keep);
  field[keep] = '\0';
  wordSize_ = keep;
  return ScanResult::kOk;
}

bool TokenScanner::skipLine() {
  for (int byte = peek(); byte >= 0; byte = peek()) {
    if (byte == '\0' && nul_ == NulBytes::kDamage) return true;
    if (take()) {
      // Take the LF of a CR LF too when it is already here; never wait for it.
      if (byte == '\r' && position_ < length_ && buffer_[position_] == '\n') take();
      return true;
    }
  }
  return false;
}

bool TokenScanner::skipByte(unsigned char byte) {
  if (peek() != byte) return false;
  take();
  return true;
}

bool TokenScanner::restOfLineBlank() {
  for (int byte = peek(); byte >= 0 && !endsLineAt(position_); byte = peek()) {
    if (!blank(byte)) return false;
    take();
  }
  return true;
}

bool TokenScanner::rewindToLineStart() {
  if (lineStart_ == kLost) return false;
  position_ = lineStart_;
  return true;
}
