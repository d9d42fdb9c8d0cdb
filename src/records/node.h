// The student record, which is also the node of the record list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

/// Bytes in `Node::name`, terminator included.
inline constexpr std::size_t kNameCapacity = 100;
/// Bytes in `Node::sex`, terminator included.
inline constexpr std::size_t kSexCapacity = 12;

/// One student's record and its link to the next record in the list.
/// `name` and `sex` hold the bytes as typed, NUL-terminated, unconverted.
/// Each record made with `new` is a heap block of its own, taken from the
/// node pool (node_pool.cpp) rather than from the allocator one by one;
/// `delete` gives it back for the next record.
struct Node final {
  std::int32_t id;
  char name[kNameCapacity];
  char sex[kSexCapacity];
  std::int32_t chinese;
  std::int32_t math;
  std::int32_t english;
  std::int32_t total;
  Node* next;

  /// Room for one record from the pool; throws std::bad_alloc when there is none.
  static void* operator new(std::size_t size);
  /// Room for one record from the pool; nullptr when there is none.
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  /// Gives a record's room back to the pool.
  static void operator delete(void* room, std::size_t size) noexcept;
  /// Gives back the room of a record whose making failed.
  static void operator delete(void* room, const std::nothrow_t&) noexcept;
};

/// The sum of the three scores, wrapped around as 32-bit two's-complement
/// addition wraps; added as unsigned values, so that it never overflows.
inline std::int32_t computeTotal(std::int32_t chinese, std::int32_t math, std::int32_t english) {
  const std::uint32_t sum = static_cast<std::uint32_t>(chinese) + static_cast<std::uint32_t>(math) +
                            static_cast<std::uint32_t>(english);
  return static_cast<std::int32_t>(sum);  // modular since C++20
}

/// Returns the text held in a NUL-terminated field of `capacity` bytes (at
/// most `capacity` - 1 bytes, even if the terminator is missing).
inline std::string_view fieldText(const char* field, std::size_t capacity) {
  const void* end = std::memchr(field, '\0', capacity - 1);
  return {field,
          end == nullptr ? capacity - 1 : static_cast<std::size_t>(static_cast<const char*>(end) - field)};
}
