#include "records/content_hash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;

// Eight bytes as a number, the first the lowest, on any machine: one load
// where the machine is little-endian.
std::uint64_t wordAt(const unsigned char* bytes) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  }
  return word;
}

std::uint64_t round(std::uint64_t lane, std::uint64_t word) {
  return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

// A lane's step over eight bytes of the stream: one multiply. Each of its
// operations keeps a change of `word` a change of the lane.
std::uint64_t step(std::uint64_t lane, std::uint64_t word) { return std::rotl(lane ^ word, 29) * kPrime1; }

// Takes the 32-byte stripes at `bytes`, `count` of them, into `lanes`,
// which are copied in and out so that they stay in registers throughout
// (the bytes might otherwise be their own).
void addStripes(std::array<std::uint64_t, 4>& lanes, const unsigned char* bytes, std::size_t count) {
  std::uint64_t a = lanes[0];
  std::uint64_t b = lanes[1];
  std::uint64_t c = lanes[2];
  std::uint64_t d = lanes[3];
  for (; count > 0; --count, bytes += 32) {
    a = step(a, wordAt(bytes));
    b = step(b, wordAt(bytes + 8));
    c = step(c, wordAt(bytes + 16));
    d = step(d, wordAt(bytes + 24));
  }
  lanes = {a, b, c, d};
}

// Spreads every bit of `value` over the whole result.
std::uint64_t mix(std::uint64_t value) {
  // Each step can be undone (the multipliers are odd), so different values never mix to the same
  // result.
  value ^= value >> 33;
  value *= kPrime2;
  value ^= value >> 29;
  value *= kPrime3;
  value ^= value >> 32;
  return value;
}

}  // namespace

void ContentHash::add(const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  total_ += size;
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(size, kStripe - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, bytes, take);
    pendingSize_ += take;
    bytes += take;
    size -= take;
    if (pendingSize_ < kStripe) return;
    addStripes(lanes_, pending_.data(), 1);
    pendingSize_ = 0;
  }
  addStripes(lanes_, bytes, size / kStripe);
  bytes += size / kStripe * kStripe;
  size %= kStripe;
  if (size > 0) std::memcpy(pending_.data(), bytes, size);
  pendingSize_ = size;
}

std::uint64_t ContentHash::value() const {
  std::uint64_t hash =
      std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) + std::rotl(lanes_[3], 18);
  for (const std::uint64_t lane : lanes_) hash = (hash ^ round(0, lane)) * kPrime1 + kPrime4;
  hash += total_;
  // The bytes of the unfinished stripe, one at a time.
  for (std::size_t i = 0; i < pendingSize_; ++i)
    hash = std::rotl(hash ^ (pending_[i] * kPrime1), 11) * kPrime2;
  return mix(hash);
}
