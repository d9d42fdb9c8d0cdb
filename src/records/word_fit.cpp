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

// The second byte of a two-byte character: 0x40 to 0x7E or 0x80 to 0xFE.
bool isGbkTrail(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x40U && value <= 0xFEU && value != 0x7FU;
}

bool isGb18030Digit(char byte) { return byte >= '0' && byte <= '9'; }

// Walked from the start: a trail byte can look like a lead byte, so a byte's
// meaning depends on what came before.
std::size_t fitGb(std::string_view word, std::size_t capacity) {
  std::size_t keep = 0;
  for (;;) {
    const std::size_t next = keep + gb18030Length(word, keep);
    if (next > capacity - 1) return keep;
    keep = next;
  }
}

}  // namespace

std::size_t gb18030Length(std::string_view word, std::size_t at) {
  if (!isGbkLead(word[at]) || at + 1 >= word.size()) return 1;
  if (!isGb18030Digit(word[at + 1])) return isGbkTrail(word[at + 1]) ? 2 : 1;
  if (at + 2 < word.size() && !isGbkLead(word[at + 2])) return 1;
  if (at + 3 < word.size() && !isGb18030Digit(word[at + 3])) return 1;
  return 4;
}

std::size_t fitWord(std::string_view word, std::size_t capacity, TextEncoding encoding) {
  if (capacity == 0) return 0;
  if (word.size() < capacity) return word.size();
  switch (encoding) {
    case TextEncoding::kGbk:
    case TextEncoding::kGb18030:
      return fitGb(word, capacity);
    case TextEncoding::kUtf8:
      break;
  }
  return fitUtf8(word, capacity);
}
