// Bytes already in memory as a stream to be scanned.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "records/byte_source.h"

/// Hands out the bytes of `text`, which must outlive it, as fast as they are asked for.
class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}

  std::size_t read(char* buffer, std::size_t capacity) override {
    const std::size_t count = std::min(capacity, text_.size() - position_);
    if (count > 0) std::memcpy(buffer, text_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};
