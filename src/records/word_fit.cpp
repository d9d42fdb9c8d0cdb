#include "records/word_fit.h"

namespace {

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

// The longest UTF-8 sequence is four bytes, so at most three continuation
// bytes ever need to be given back; bytes that are not UTF-8 count singly.
constexpr std::size_t kMaxContinuationBytes = 3;

}  // namespace

std::size_t fitWord(std::string_view word, std::size_t capacity) {
  if (capacity == 0) return 0;
  if (word.size() < capacity) return word.size();
  std::size_t keep = capacity - 1;
  for (std::size_t given = 0; keep > 0 && given < kMaxContinuationBytes && isContinuationByte(word[keep]);
       ++given) {
    --keep;
  }
  if (isContinuationByte(word[keep])) return capacity - 1;  // not UTF-8: cut at the byte
  return keep;
}
