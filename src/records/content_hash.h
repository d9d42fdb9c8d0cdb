// A 64-bit hash of a file's bytes, by which the program tells whether a file
// still holds what it last read or wrote there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/// The hash of a stream of bytes that arrives in pieces of any size: the
/// same bytes give the same value however they were split. Four lanes of
/// 64-bit xor-rotate-multiply steps over 32-byte stripes, so that a file of
/// tens of megabytes is hashed in a few milliseconds. Not for security: it
/// tells an edited file from an unchanged one, not a forged one.
class ContentHash {
 public:
  /// Adds `size` bytes of `data` to the stream.
  void add(const char* data, std::size_t size);
  /// Returns the hash of every byte added so far; more may be added after.
  std::uint64_t value() const;

 private:
  static constexpr std::size_t kStripe = 32;

  std::array<std::uint64_t, 4> lanes_ = {0x9E3779B185EBCA87ULL + 0xC2B2AE3D27D4EB4FULL, 0xC2B2AE3D27D4EB4FULL,
                                         0, 0ULL - 0x9E3779B185EBCA87ULL};
  std::array<unsigned char, kStripe> pending_{};  // the bytes of an unfinished stripe
  std::size_t pendingSize_ = 0;
  std::uint64_t total_ = 0;  // how many bytes were added
};
