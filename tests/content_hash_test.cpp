// Unit tests of the hash by which a save tells an edited data file from an
// unchanged one: the same bytes give the same value however they arrive, and
// a change of any one byte, or of the length, gives another.
#include "records/content_hash.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

std::uint64_t hashOf(const std::string& bytes) {
  ContentHash hash;
  hash.add(bytes.data(), bytes.size());
  return hash.value();
}

// 150 bytes: several 32-byte stripes and a part of one.
std::string sample() {
  std::string text;
  for (int i = 0; i < 10; ++i) text += std::to_string(1000 + i) + " Ann F 90 ";
  return text.substr(0, 150);
}

TEST(ContentHashTest, TheSameBytesGiveTheSameValueHoweverTheyAreSplit) {
  const std::string text = sample();
  const std::uint64_t whole = hashOf(text);
  for (std::size_t first = 0; first <= text.size(); ++first) {
    for (std::size_t second = first; second <= text.size(); second += 7) {
      ContentHash hash;
      hash.add(text.data(), first);
      hash.add(text.data() + first, second - first);
      hash.add(text.data() + second, text.size() - second);
      ASSERT_EQ(hash.value(), whole) << "split at " << first << " and " << second;
    }
  }
  ContentHash bytewise;
  for (const char byte : text) bytewise.add(&byte, 1);
  EXPECT_EQ(bytewise.value(), whole);
}

TEST(ContentHashTest, AnyOneByteChangedOrAddedGivesAnotherValue) {
  const std::string text = sample();
  std::set<std::uint64_t> values{hashOf(text)};
  std::size_t made = 1;
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const char other : {'\0', '7', '\xFF'}) {
      if (text[at] == other) continue;
      std::string changed = text;
      changed[at] = other;
      values.insert(hashOf(changed));
      ++made;
    }
  }
  for (std::size_t length = 0; length < text.size(); ++length) {
    values.insert(hashOf(text.substr(0, length)));
    ++made;
  }
  values.insert(hashOf(text + '\0'));
  ++made;
  EXPECT_EQ(values.size(), made);
}

}  // namespace
