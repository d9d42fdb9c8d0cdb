// Checking a stream of bytes for ASCII and UTF-8 as it arrives in pieces:
// over every string of up to four bytes at the edges of UTF-8's ranges, cut
// in two at every place, the check must judge as isAscii and isUtf8 judge
// the whole, and, while it says UTF-8, every run of the bytes added so far
// that ends before an ASCII byte among them must be UTF-8.
#include "records/utf8_check.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "records/text_codec.h"

namespace {

// Checks `bytes` cut before `cut`. Returns whether every claim held.
bool checksAlike(std::string_view bytes, std::size_t cut) {
  Utf8Check check;
  check.add(bytes.data(), cut);
  if (check.utf8()) {
    for (std::size_t end = 0; end < cut; ++end) {
      if (static_cast<unsigned char>(bytes[end]) < 0x80 && !isUtf8(bytes.substr(0, end))) return false;
    }
  }
  check.add(bytes.data() + cut, bytes.size() - cut);
  check.finish();
  return check.utf8() == isUtf8(bytes) && check.ascii() == isAscii(bytes);
}

TEST(Utf8CheckTest, JudgesAStreamInPiecesAsTheWholeIsJudged) {
  // ASCII, and the first and last bytes of each range the rules of UTF-8 name.
  constexpr unsigned char kEdges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC1,
                                      0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5};
  constexpr std::size_t kCount = sizeof kEdges;
  // Alone, and after a run of ASCII long enough to be looked at eight bytes at a time.
  for (const std::string_view before : {std::string_view(), std::string_view("Zhang San")}) {
    for (std::size_t length = 1; length <= 4; ++length) {
      std::size_t strings = 1;
      for (std::size_t i = 0; i < length; ++i) strings *= kCount;
      for (std::size_t n = 0; n < strings; ++n) {
        std::string bytes(before);
        for (std::size_t i = 0, rest = n; i < length; ++i, rest /= kCount)
          bytes += static_cast<char>(kEdges[rest % kCount]);
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
          if (!checksAlike(bytes, cut)) {
            ADD_FAILURE() << "misjudged, cut before " << cut << ": " << testing::PrintToString(bytes);
            return;
          }
        }
      }
    }
  }
}

}  // namespace
