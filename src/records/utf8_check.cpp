#include "records/utf8_check.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/byte_runs.h"
#include "records/utf8_length.h"

void Utf8Check::add(const char* data, std::size_t size) {
  if (!utf8_) return;  // nothing more to learn: not ASCII either
  std::size_t at = 0;
  if (pendingSize_ > 0) {
    const std::size_t length = utf8LeadLength(pending_[0]);
    while (pendingSize_ < length && at < size) {
      if (!holdCut(data[at++])) return;
    }
    if (pendingSize_ < length) return;
    const std::string_view character(reinterpret_cast<const char*>(pending_.data()), length);
    pendingSize_ = 0;
    if (utf8Length(character, 0) != length) {
      utf8_ = false;
      return;
    }
  }
  const std::string_view bytes(data, size);
  const auto continues = [&](std::size_t i) {
    return (static_cast<unsigned char>(data[i]) & 0xC0U) == 0x80U;
  };
  while (at < size) {
    // Past the ASCII, eight bytes at a time, to the next byte of 0x80 or more.
    at = static_cast<std::size_t>(asciiEnd(data + at, data + size) - data);
    if (at == size) break;
    ascii_ = false;
    // Then character by character while they last: most characters of
    // Chinese text are three bytes, of a lead byte that allows any
    // continuation byte after it (not E0 or ED), and are seen at once.
    do {
      const auto lead = static_cast<unsigned char>(data[at]);
      if (byte_runs::kWordAtATime && size - at >= 4) {
        std::uint32_t four = 0;  // the lead byte the lowest
        std::memcpy(&four, data + at, sizeof four);
        if ((four & 0xC0C0F0U) == 0x8080E0U && lead != 0xE0 && lead != 0xED) {
          at += 3;
          continue;
        }
      } else if ((lead & 0xF0U) == 0xE0U && lead != 0xE0 && lead != 0xED && size - at >= 3 &&
                 continues(at + 1) && continues(at + 2)) {
        at += 3;
        continue;
      }
      const std::size_t length = utf8Length(bytes, at);
      if (length > 0) {
        at += length;
        continue;
      }
      // A lead byte whose character the end of this piece cuts short is
      // judged with the bytes that finish it; anything else is no UTF-8.
      const std::size_t expected = utf8LeadLength(lead);
      if (expected == 0 || at + expected <= size) {
        utf8_ = false;
        return;
      }
      pending_[0] = lead;
      pendingSize_ = 1;
      while (++at < size) {
        if (!holdCut(data[at])) return;
      }
    } while (at < size && static_cast<unsigned char>(data[at]) >= 0x80);
  }
}

bool Utf8Check::holdCut(char byte) {
  // Only a continuation byte can go on a character, so the bytes held are
  // never ASCII: every ASCII byte added comes before them.
  if ((static_cast<unsigned char>(byte) & 0xC0U) != 0x80U) {
    utf8_ = false;
    pendingSize_ = 0;
    return false;
  }
  pending_[pendingSize_++] = static_cast<unsigned char>(byte);
  return true;
}

void Utf8Check::finish() {
  if (pendingSize_ > 0) utf8_ = false;
  pendingSize_ = 0;
}
