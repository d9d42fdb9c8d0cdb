/*
 * Plays the console from memory. readInput hands out the feed's current chunk and asks for another
 * only once that is used up; an empty chunk ends the input until setInput starts it afresh.
 */
#include "fake_terminal.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/system.h"

void FakeTerminal::setInput(InputFeed feed) {
  feed_ = std::move(feed);
  chunk_.clear();
  chunkUsed_ = 0;
  inputOver_ = false;
}

void FakeTerminal::setInput(std::string input) {
  setInput([bytes = std::move(input), given = false]() mutable {
    if (given) return std::string();
    given = true;
    return std::move(bytes);
  });
}

bool FakeTerminal::writeOutput(const char* data, std::size_t size) {
  if (failOutput_) return false;
  if (keep_) output_.append(data, size);
  return true;
}

bool FakeTerminal::writeError(const char* data, std::size_t size) {
  if (keep_) errors_.append(data, size);
  return true;
}

std::size_t FakeTerminal::readInput(char* buffer, std::size_t capacity) {
  while (!inputOver_ && chunkUsed_ == chunk_.size()) {
    chunk_ = feed_ ? feed_() : std::string();
    chunkUsed_ = 0;
    inputOver_ = chunk_.empty();
  }
  if (inputOver_) {
    // Keeps the first status: setInput does not clear it, so it outlasts a new feed.
    if (!interrupted_) interrupted_ = interruptAtEnd_;
    return 0;
  }
  // A 10-byte chunk read with capacity 4 comes out as 4, 4 and 2 bytes.
  const std::size_t n = std::min(capacity, chunk_.size() - chunkUsed_);
  std::memcpy(buffer, chunk_.data() + chunkUsed_, n);
  chunkUsed_ += n;
  return n;
}

// Seven bytes, three to go home and four to erase; failOutput_ and keep_ apply here too.
void FakeTerminal::clearTerminal() { writeOutput("\033[H\033[2J", 7); }

std::optional<std::string> FakeTerminal::convertFromUtf8(std::string_view text, TextEncoding encoding) {
  if (refuseConversion_) return std::nullopt;
  return systemTerminal().convertFromUtf8(text, encoding);
}
