#include "records/file_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

FileSource::FileSource(Disk& disk, FileHandle handle, std::size_t blockSize)
    : disk_(disk), handle_(handle), blockSize_(blockSize) {}

std::size_t FileSource::read(char* buffer, std::size_t capacity) {
  const std::size_t got = readText(buffer, capacity);
  if (got == 0) {
    text_.finish();
  } else {
    text_.add(buffer, got);
  }
  return got;
}

// Reads what `read` hands out.
std::size_t FileSource::readText(char* buffer, std::size_t capacity) {
  if (!atStart_) {
    return order_ == Utf16Order::kNone ? readSome(buffer, capacity) : readDecoded(buffer, capacity);
  }
  atStart_ = false;
  const std::size_t got = dropByteOrderMark(buffer, capacity, readSome(buffer, capacity));
  if (order_ == Utf16Order::kNone) return got;
  try {
    decoder_ = Utf16Decoder(order_);
    raw_.reset(new char[blockSize_]);
    // Two bytes of UTF-16 give at most three of UTF-8.
    decoded_.reserve(std::max(capacity, blockSize_) * 3 / 2 + 4);
  } catch (const std::bad_alloc&) {
    if (error_ == 0) error_ = ENOMEM;
    return 0;
  }
  decode(std::string_view(buffer, got));
  return readDecoded(buffer, capacity);
}

std::size_t FileSource::readSome(char* buffer, std::size_t capacity) {
  if (error_ != 0 || capacity == 0) return 0;
  std::size_t got = 0;
  error_ = disk_.read(handle_, buffer, capacity, got);
  if (error_ != 0) return 0;
  hash_.add(buffer, got);
  if (got == 0) atEnd_ = true;
  return got;
}

// The file's first `got` bytes are in `buffer`: reads on while they may
// still be the start of a mark, and drops the mark when it is there,
// noting a UTF-16 one's byte order. Returns how many bytes `buffer` then
// holds, 0 only at the end.
std::size_t FileSource::dropByteOrderMark(char* buffer, std::size_t capacity, std::size_t got) {
  // UTF-8's, then UTF-16's in each byte order.
  constexpr std::string_view kMarks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
  const auto mayStartMark = [&] {
    return std::ranges::any_of(kMarks, [&](std::string_view mark) {
      return got < mark.size() && mark.starts_with(std::string_view(buffer, got));
    });
  };
  while (got > 0 && mayStartMark()) {
    const std::size_t more = readSome(buffer + got, capacity - got);
    if (more == 0) break;
    got += more;
  }
  const std::string_view start(buffer, got);
  const auto* const mark =
      std::ranges::find_if(kMarks, [&](std::string_view candidate) { return start.starts_with(candidate); });
  if (mark == std::end(kMarks)) return got;
  order_ = utf16MarkOrder(start);
  got -= mark->size();
  std::memmove(buffer, buffer + mark->size(), got);
  return got > 0 || order_ != Utf16Order::kNone ? got : readSome(buffer, capacity);
}

// Adds the UTF-8 of the next bytes of a UTF-16 file to what is to be
// handed out, noting the first line end.
void FileSource::decode(std::string_view bytes) {
  const std::size_t from = decoded_.size();
  decoder_.decode(bytes, decoded_);
  noteLineEnd(std::string_view(decoded_).substr(from));
}

// Notes the first line end of a UTF-16 file's text, whose CR may come at
// the end of one block and its LF at the start of the next.
void FileSource::noteLineEnd(std::string_view text) {
  for (const char byte : text) {
    if (!lineEnd_.empty()) return;
    if (sawCr_) {
      lineEnd_ = byte == '\n' ? "\r\n" : "\r";
    } else if (byte == '\n') {
      lineEnd_ = "\n";
    }
    sawCr_ = byte == '\r';
  }
}

// Hands out the UTF-8 of a UTF-16 file, reading and turning more of it as
// what was turned runs out.
std::size_t FileSource::readDecoded(char* buffer, std::size_t capacity) {
  while (taken_ == decoded_.size() && !decodedAll_) {
    decoded_.clear();
    taken_ = 0;
    const std::size_t got = readSome(raw_.get(), blockSize_);
    if (got > 0) {
      decode(std::string_view(raw_.get(), got));
      continue;
    }
    decoder_.finish(decoded_);
    if (sawCr_ && lineEnd_.empty()) lineEnd_ = "\r";
    decodedAll_ = true;
  }
  const std::size_t size = std::min(capacity, decoded_.size() - taken_);
  decoded_.copy(buffer, size, taken_);
  taken_ += size;
  return size;
}
