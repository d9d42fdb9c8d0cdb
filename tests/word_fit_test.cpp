// Cutting a word at a whole character, at the edges of every byte range of
// GBK and GB18030: the first and last lead and trail bytes, the 0xFE row,
// and the bytes just outside each range, which stand alone.
#include "records/word_fit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Cut {
  std::string word;
  std::size_t capacity;
  std::size_t keep;  // bytes kept
};

std::string bytes(std::initializer_list<unsigned char> values) {
  std::string made;
  for (const unsigned char value : values) made.push_back(static_cast<char>(value));
  return made;
}

// The first and last bytes of the ranges of a two-byte character.
constexpr unsigned char kLeads[] = {0x81, 0xFE};
constexpr unsigned char kTrails[] = {0x40, 0x7E, 0x80, 0xFE};
// Bytes just outside the trail ranges: after a lead byte, each stands
// alone, and so does the lead.
constexpr unsigned char kNotTrails[] = {0x3F, 0x7F, 0xFF};
// Bytes that lead nothing.
constexpr unsigned char kNotLeads[] = {0x7F, 0x80, 0xFF};
// The first and last bytes of each place of a four-byte GB18030 character.
constexpr unsigned char kFourByteLeads[] = {0x81, 0xFE};
constexpr unsigned char kDigits[] = {0x30, 0x39};

// A two-byte character after "ab" in a field of 4 bytes: it does not fit
// whole, so only "ab" stays; after "a" it fits and stays whole.
void addTwoByteCases(std::vector<Cut>& cases, const unsigned char* notTrails, std::size_t notTrailCount) {
  for (const unsigned char lead : kLeads) {
    for (const unsigned char trail : kTrails) {
      cases.push_back({"ab" + bytes({lead, trail}) + "c", 4, 2});
      cases.push_back({"a" + bytes({lead, trail}) + "c", 4, 3});
    }
    for (std::size_t i = 0; i < notTrailCount; ++i) {
      cases.push_back({"ab" + bytes({lead, notTrails[i]}), 4, 3});
    }
  }
  for (const unsigned char single : kNotLeads) cases.push_back({"ab" + bytes({single, 0x40}), 4, 3});
}

// The cases of both encodings of the GB family: a file of either holds
// GBK's codes and GB18030's four-byte ones for what GBK lacks.
std::vector<Cut> gbCases() {
  std::vector<Cut> cases;
  addTwoByteCases(cases, kNotTrails, std::size(kNotTrails));
  for (const unsigned char first : kFourByteLeads) {
    for (const unsigned char second : kDigits) {
      for (const unsigned char third : kFourByteLeads) {
        for (const unsigned char fourth : kDigits) {
          const std::string character = bytes({first, second, third, fourth});
          cases.push_back({"ab" + character + "z", 6, 2});
          cases.push_back({"a" + character + "z", 6, 5});
        }
      }
      // A lead and a digit not followed by a lead and a digit: each byte alone.
      cases.push_back({"ab" + bytes({first, second, 0x7F, 0x30}), 5, 4});
      cases.push_back({"ab" + bytes({first, second, 0x81, 0x7F}), 5, 4});
    }
  }
  return cases;
}

void expectCuts(const std::vector<Cut>& cases, TextEncoding encoding) {
  for (const Cut& cut : cases) {
    std::string shown;
    for (const char byte : cut.word) shown += std::to_string(static_cast<unsigned char>(byte)) + " ";
    EXPECT_EQ(fitWord(cut.word, cut.capacity, encoding), cut.keep)
        << "bytes " << shown << "in a field of " << cut.capacity;
  }
}

TEST(WordFitTest, GbkKeepsEveryTwoAndFourByteCharacterWholeAndCutsOtherBytesSingly) {
  expectCuts(gbCases(), TextEncoding::kGbk);
}

TEST(WordFitTest, Gb18030KeepsEveryTwoAndFourByteCharacterWholeAndCutsOtherBytesSingly) {
  expectCuts(gbCases(), TextEncoding::kGb18030);
}

}  // namespace
