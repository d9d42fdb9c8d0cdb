#include "records/word_fit.h"

namespace {

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

// The longest UTF-8 sequence is four bytes, so at most three continuation
// bytes ever need to be given back; bytes that are not UTF-8 count singly.
constexpr std::size_t kMaxContinuationBytes = 3;

std::size_t fitUtf8(std::string_view word, std::size_t capacity) {
  std::size_t keep = capacity - 1;
  for (std::size_t given = 0; keep > 0 && given < kMaxContinuationBytes && isContinuationByte(word[keep]);
       ++given) {
    --keep;
  }
  if (isContinuationByte(word[keep])) return capacity - 1;  // not UTF-8: cut at the byte
  return keep;
}

bool isGbkLead(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x81U && value <= 0xFEU;
}

// A trail byte can look like a lead byte, so GBK is walked from the start.
std::size_t fitGbk(std::string_view word, std::size_t capacity) {
  std::size_t keep = 0;
  for (;;) {
    // A lead byte takes its trail byte with it; any other byte stands alone.
    const std::size_t next = keep + (isGbkLead(word[keep]) && keep + 1 < word.size() ? 2 : 1);
    if (next > capacity - 1) return keep;
    keep = next;
  }
}

}  // namespace

std::size_t fitWord(std::string_view word, std::size_t capacity, TextEncoding encoding) {
  if (capacity == 0) return 0;
  if (word.size() < capacity) return word.size();
  return encoding == TextEncoding::kGbk ? fitGbk(word, capacity) : fitUtf8(word, capacity);
}
