// The numbers of a record read in place, several bytes at a time, against
// the byte-by-byte reading beside them: over numbers of no digit to ten, of
// every sign, followed by every byte value and then by a few others, both
// readers must take the same bytes and give the same value.
#include "records/held_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

// Returns true when both readers read `text` (followed by NULs, as the
// scanner's bytes are) alike.
template <bool kLong>
bool readsAlike(const std::string& text) {
  const std::string held = text + std::string(kHeldPadding, '\0');
  std::int32_t fast = 0;
  std::int32_t slow = 0;
  const char* fastEnd = held_record_detail::takeNumber<kLong>(held.data(), fast);
  const char* slowEnd = held_record_detail::takeDigits(held.data(), slow);
  return fastEnd == slowEnd && (fastEnd == nullptr || fast == slow);
}

TEST(HeldRecordTest, NumbersAreReadAsByteByByteAfterEveryByte) {
  const std::string_view kDigits[] = {"0000000000", "9999999999", "1234567890", "9876543210"};
  const std::string_view kSigns[] = {"", "-", "+"};
  const char kAfter[] = {'\0', '0', '9', ' ', '\xFF'};
  for (const std::string_view sign : kSigns) {
    for (std::size_t length = 0; length <= 10; ++length) {
      for (const std::string_view digits : kDigits) {
        for (int byte = 0; byte < 256; ++byte) {
          for (const char after : kAfter) {
            const std::string text =
                std::string(sign) + std::string(digits.substr(0, length)) + static_cast<char>(byte) + after;
            if (!readsAlike<false>(text) || !readsAlike<true>(text)) {
              ADD_FAILURE() << "read otherwise: " << testing::PrintToString(text);
              return;
            }
          }
        }
      }
    }
  }
}

}  // namespace
