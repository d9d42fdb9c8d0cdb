// A stream of bytes to be scanned: standard input or the data file.
#pragma once

#include <cstddef>

/// Hands out the bytes of one input, a block at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Copies up to `capacity` bytes of the input into `buffer`. Returns how
  /// many; 0 means the input has ended (or could not be read further).
  virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
};
