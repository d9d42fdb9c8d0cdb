// Writes src/records/gb18030_data.cpp from the GB18030 converter of the
// system it runs on (glibc's iconv): the runs of four-byte codes of the
// Basic Multilingual Plane, and the two-byte codes that GB18030 gives
// characters GBK has no code for. The Windows program reads GB18030 by these
// tables, as Windows' code page 936 holds GBK alone.
//
// Build and run on Linux:
//   g++ -std=c++20 -O2 -o /tmp/make_gb18030_tables tools/make_gb18030_tables.cpp
//   /tmp/make_gb18030_tables > src/records/gb18030_tables.cpp
//   clang-format -i src/records/gb18030_data.cpp
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

bool convert(iconv_t converter, const std::string& in, std::string& out) {
  ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char buffer[16];
  char* from = const_cast<char*>(in.data());
  std::size_t fromLeft = in.size();
  char* to = buffer;
  std::size_t toLeft = sizeof buffer;
  if (::iconv(converter, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1) || fromLeft != 0) {
    return false;
  }
  out.assign(buffer, sizeof buffer - toLeft);
  return true;
}

std::string utf32(std::uint32_t codePoint) {
  return {static_cast<char>(codePoint >> 24), static_cast<char>(codePoint >> 16),
          static_cast<char>(codePoint >> 8), static_cast<char>(codePoint)};
}

std::uint32_t fromUtf32(const std::string& bytes) {
  std::uint32_t value = 0;
  for (const char byte : bytes) value = value << 8 | static_cast<unsigned char>(byte);
  return value;
}

unsigned byteAt(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

}  // namespace

int main() {
  const iconv_t toGb18030 = ::iconv_open("GB18030", "UTF-32BE");
  const iconv_t fromGb18030 = ::iconv_open("UTF-32BE", "GB18030");
  const iconv_t fromGbk = ::iconv_open("UTF-32BE", "GBK");
  std::printf(
      "// The tables of gb18030_tables.h. Made by tools/make_gb18030_tables.cpp from\n"
      "// glibc's GB18030 converter; make it again rather than edit it.\n"
      "#include \"records/gb18030_tables.h\"\n\n"
      "const std::array<FourByteRun, kFourByteRuns> kFourByteRunTable = {{\n");
  long runs = 0;
  std::uint32_t runStart = 0;
  long runLinear = -1;
  std::uint32_t runLength = 0;
  const auto endRun = [&] {
    if (runLength == 0) return;
    std::printf("    {0x%04X, %ld, %u},\n", runStart, runLinear, runLength);
    ++runs;
  };
  for (std::uint32_t codePoint = 0x80; codePoint < 0x10000; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint < 0xE000) continue;
    std::string code;
    if (!convert(toGb18030, utf32(codePoint), code) || code.size() != 4) continue;
    const long linear = ((static_cast<long>(byteAt(code, 0) - 0x81) * 10 + (byteAt(code, 1) - 0x30)) * 126 +
                         (byteAt(code, 2) - 0x81)) *
                            10 +
                        (byteAt(code, 3) - 0x30);
    if (runLength > 0 && codePoint == runStart + runLength && linear == runLinear + runLength) {
      ++runLength;
      continue;
    }
    endRun();
    runStart = codePoint;
    runLinear = linear;
    runLength = 1;
  }
  endRun();
  std::printf("}};\n\nconst std::array<TwoByteCode, kTwoByteCodes> kTwoByteCodeTable = {{\n");
  long codes = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      std::string gb18030;
      std::string gbk;
      if (!convert(fromGb18030, code, gb18030) || convert(fromGbk, code, gbk)) continue;
      const std::uint32_t codePoint = fromUtf32(gb18030);
      if (codePoint >= 0xE000 && codePoint <= 0xF8FF) continue;  // a private-use code, as GBK's own
      std::printf("    {0x%02X%02X, 0x%04X},\n", lead, trail, codePoint);
      ++codes;
    }
  }
  std::printf("}};\n");
  std::fprintf(stderr, "%ld runs, %ld two-byte codes\n", runs, codes);
  return 0;
}
