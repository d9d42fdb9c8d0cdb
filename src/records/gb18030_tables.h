// What GB18030 holds beyond GBK, as tables: the four-byte codes, and the
// two-byte codes it gives characters that GBK has no code for (such as 䶮,
// U+4DAE, at FE 9F). Made from glibc's GB18030 converter by
// tools/make_gb18030_tables.cpp, so that a system whose own converter knows
// GBK alone (Windows' code page 936) reads and writes GB18030 as Linux does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// A run of Basic Multilingual Plane characters with consecutive four-byte
/// codes: `length` characters from U+`first`, whose codes' numbers (0 for
/// 81 30 81 30, counting the last byte fastest) start at `linear`.
struct FourByteRun {
  std::uint32_t first;
  std::uint32_t linear;
  std::uint32_t length;
};

/// A two-byte code of GB18030 that GBK lacks, and its character.
struct TwoByteCode {
  std::uint16_t code;  ///< the lead byte times 256 plus the trail byte
  std::uint32_t codePoint;
};

constexpr std::size_t kFourByteRuns = 210;
constexpr std::size_t kTwoByteCodes = 106;

/// The runs, by their first character.
extern const std::array<FourByteRun, kFourByteRuns> kFourByteRunTable;
/// The codes, by their code.
extern const std::array<TwoByteCode, kTwoByteCodes> kTwoByteCodeTable;

/// Returns the character of the four-byte code `code` (lead, digit, lead,
/// digit), or nothing when GB18030 gives that code none.
std::optional<std::uint32_t> fourByteCharacter(std::string_view code);

/// Returns the four-byte code of `codePoint`, or nothing when it has none
/// (it has a one- or two-byte code, or is no character).
std::optional<std::string> fourByteCode(std::uint32_t codePoint);

/// Returns the character of the two-byte code `code` when it is one that
/// GB18030 has and GBK lacks; nothing otherwise.
std::optional<std::uint32_t> extraTwoByteCharacter(std::uint16_t code);

/// Returns the two-byte code of `codePoint` when it is one that GB18030 has
/// and GBK lacks; nothing otherwise.
std::optional<std::uint16_t> extraTwoByteCode(std::uint32_t codePoint);

/// Returns the two-byte code that GB18030's 2005 edition, and Windows' code
/// page 936, give `codePoint` when it is one of the 24 private-use
/// characters that the 2022 edition (glibc's) left without any code:
/// U+E78D to U+E796 (A6 D9 to A6 F3) and 14 of U+E816 to U+E864 (FE 51 to
/// FE A0). Those codes now stand for the characters the private-use ones
/// were placeholders for (vertical forms, CJK ideographs), and read back as
/// those. Nothing for any other character.
std::optional<std::uint16_t> formerTwoByteCode(std::uint32_t codePoint);
