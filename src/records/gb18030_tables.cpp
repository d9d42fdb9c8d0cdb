/*
 * Converts between characters and the GB18030 codes that go beyond GBK, by arithmetic and table
 * lookup. A four-byte code is handled as one linear number: above a fixed point the number maps
 * straight onto the supplementary characters, below it a table of runs links numbers and
 * characters. The two-byte lookups search tables of code and character pairs. Nothing here changes
 * any state, and a miss comes back as an empty optional.
 */
#include "records/gb18030_tables.h"

#include <algorithm>
#include <iterator>

namespace {

// The number of the first four-byte code beyond the Basic Multilingual
// Plane: 90 30 81 30 stands for U+10000, and the codes after it for the
// characters after it, in order.
constexpr std::uint32_t kSupplementaryLinear = 189000;
constexpr std::uint32_t kLastCodePoint = 0x10FFFF;

// The private-use characters of formerTwoByteCode, by character, with their
// codes in GB18030-2005 and code page 936.
constexpr TwoByteCode kFormerCodes[] = {
    {0xA6D9, 0xE78D}, {0xA6DA, 0xE78E}, {0xA6DB, 0xE78F}, {0xA6DC, 0xE790}, {0xA6DD, 0xE791},
    {0xA6DE, 0xE792}, {0xA6DF, 0xE793}, {0xA6EC, 0xE794}, {0xA6ED, 0xE795}, {0xA6F3, 0xE796},
    {0xFE51, 0xE816}, {0xFE52, 0xE817}, {0xFE53, 0xE818}, {0xFE59, 0xE81E}, {0xFE61, 0xE826},
    {0xFE66, 0xE82B}, {0xFE67, 0xE82C}, {0xFE6C, 0xE831}, {0xFE6D, 0xE832}, {0xFE76, 0xE83B},
    {0xFE7E, 0xE843}, {0xFE90, 0xE854}, {0xFE91, 0xE855}, {0xFEA0, 0xE864},
};

// Goes through unsigned char because a plain char may be signed, which would turn 0x81 into a huge
// unsigned value.
unsigned byteAt(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

}  // namespace

std::optional<std::uint32_t> fourByteCharacter(std::string_view code) {
  if (code.size() != 4) return std::nullopt;
  // Mixed radix: the digits count in tens, the third byte in 126s. 90 30 81 30 gives (15 * 10 *
  // 126) * 10 = 189000. Only the length was checked, so the caller must pass bytes within their
  // ranges.
  const std::uint32_t linear =
      (((byteAt(code, 0) - 0x81U) * 10 + (byteAt(code, 1) - 0x30U)) * 126 + (byteAt(code, 2) - 0x81U)) * 10 +
      (byteAt(code, 3) - 0x30U);
  if (linear >= kSupplementaryLinear) {
    const std::uint32_t codePoint = linear - kSupplementaryLinear + 0x10000;
    // Lead bytes up to FE reach numbers past the last character, E3 32 9A 35.
    if (codePoint > kLastCodePoint) return std::nullopt;
    return codePoint;
  }
  // The runs are in the order of their characters, which a few private-use
  // ones break in the order of their codes: all are looked at.
  for (const FourByteRun& run : kFourByteRunTable) {
    // The first comparison keeps the unsigned subtraction from wrapping.
    if (linear >= run.linear && linear - run.linear < run.length) return run.first + (linear - run.linear);
  }
  return std::nullopt;
}

std::optional<std::string> fourByteCode(std::uint32_t codePoint) {
  std::uint32_t linear = 0;
  if (codePoint >= 0x10000) {
    if (codePoint > kLastCodePoint) return std::nullopt;
    linear = codePoint - 0x10000 + kSupplementaryLinear;
  } else {
    // Finds the first run that starts after the character, so only the run before it can hold the
    // character.
    const auto* const after = std::upper_bound(
        kFourByteRunTable.data(), kFourByteRunTable.data() + kFourByteRunTable.size(), codePoint,
        [](std::uint32_t value, const FourByteRun& run) { return value < run.first; });
    if (after == kFourByteRunTable.data()) return std::nullopt;
    const FourByteRun& run = *(after - 1);
    // The character lies in the gap between two runs.
    if (codePoint - run.first >= run.length) return std::nullopt;
    linear = run.linear + (codePoint - run.first);
  }
  // Undoes the sum in fourByteCharacter, peeling off the fastest-counting byte first.
  std::string code(4, '\0');
  code[3] = static_cast<char>(0x30 + linear % 10);
  linear /= 10;
  code[2] = static_cast<char>(0x81 + linear % 126);
  linear /= 126;
  code[1] = static_cast<char>(0x30 + linear % 10);
  code[0] = static_cast<char>(0x81 + linear / 10);
  return code;
}

std::optional<std::uint32_t> extraTwoByteCharacter(std::uint16_t code) {
  const auto* const at =
      std::lower_bound(kTwoByteCodeTable.data(), kTwoByteCodeTable.data() + kTwoByteCodeTable.size(), code,
                       [](const TwoByteCode& entry, std::uint16_t value) { return entry.code < value; });
  if (at == kTwoByteCodeTable.data() + kTwoByteCodeTable.size() || at->code != code) return std::nullopt;
  return at->codePoint;
}

std::optional<std::uint16_t> extraTwoByteCode(std::uint32_t codePoint) {
  // The table is ordered by code, not by character, so a binary search would not work here.
  const auto* const at =
      std::find_if(kTwoByteCodeTable.data(), kTwoByteCodeTable.data() + kTwoByteCodeTable.size(),
                   [&](const TwoByteCode& entry) { return entry.codePoint == codePoint; });
  if (at == kTwoByteCodeTable.data() + kTwoByteCodeTable.size()) return std::nullopt;
  return at->code;
}

std::optional<std::uint16_t> formerTwoByteCode(std::uint32_t codePoint) {
  // Needs kFormerCodes to stay sorted by character. U+E797 lands on the entry for U+E816, differs
  // from it, and gets nothing.
  const auto* const at =
      std::lower_bound(std::begin(kFormerCodes), std::end(kFormerCodes), codePoint,
                       [](const TwoByteCode& entry, std::uint32_t value) { return entry.codePoint < value; });
  if (at == std::end(kFormerCodes) || at->codePoint != codePoint) return std::nullopt;
  return at->code;
}
