// The decimal formatter of the table's rows and the data file's lines,
// against the standard library's, over the edges of every digit count and a
// walk across the whole 32-bit range.
#include "records/decimal_text.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include <gtest/gtest.h>

namespace {

// Returns true when writeInt writes `value` as std::to_chars does, and
// writes nothing past its kIntRoom bytes (past the digits it may write over
// bytes that later output replaces); says which value it was when not.
::testing::AssertionResult writesAsToChars(std::int32_t value) {
  char expected[kMaxIntText];
  const char* const expectedEnd = std::to_chars(expected, expected + kMaxIntText, value).ptr;
  char written[kIntRoom + 8];
  std::memset(written, '#', sizeof written);
  const char* const end = writeInt(written, value);
  const std::string_view want(expected, static_cast<std::size_t>(expectedEnd - expected));
  const std::string_view got(written, static_cast<std::size_t>(end - written));
  if (got != want) return ::testing::AssertionFailure() << value << " written as " << got;
  for (const char* rest = written + kIntRoom; rest != written + sizeof written; ++rest)
    if (*rest != '#') return ::testing::AssertionFailure() << value << " wrote past its room";
  return ::testing::AssertionSuccess();
}

TEST(DecimalTextTest, EveryDigitCountsEdgesOfBothSigns) {
  constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
  for (const std::int32_t edge : {kLowest, kLowest + 1, kHighest - 1, kHighest, 0, 1, -1}) {
    EXPECT_TRUE(writesAsToChars(edge));
  }
  for (std::int64_t power = 10; power <= kHighest; power *= 10) {
    for (std::int64_t offset = -2; offset <= 2; ++offset) {
      const std::int64_t value = power + offset;
      if (value > kHighest) continue;
      EXPECT_TRUE(writesAsToChars(static_cast<std::int32_t>(value)));
      EXPECT_TRUE(writesAsToChars(static_cast<std::int32_t>(-value)));
    }
  }
}

TEST(DecimalTextTest, EveryNumberUpToAMillionOfEitherSign) {
  for (std::int32_t value = -1000000; value <= 1000000; ++value) {
    ASSERT_TRUE(writesAsToChars(value));
  }
}

TEST(DecimalTextTest, AWalkAcrossTheWholeRange) {
  // A stride prime to every power of ten, so the walk meets every last digit
  // and every digit count, about four million steps in all.
  constexpr std::int64_t kStride = 1031;
  for (std::int64_t value = std::numeric_limits<std::int32_t>::min();
       value <= std::numeric_limits<std::int32_t>::max(); value += kStride) {
    ASSERT_TRUE(writesAsToChars(static_cast<std::int32_t>(value)));
  }
}

}  // namespace
