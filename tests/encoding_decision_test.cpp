// The decision of a data file's encoding as a function of the words in
// memory alone, over every list of up to three names drawn from words of
// each kind (ASCII, UTF-8 alone, GB alone, both, damage, no character), in
// each console and for each encoding set: what must hold of any decision.
#include "records/encoding_decision.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "memory_disk.h"
#include "records/data_file.h"
#include "records/record_state.h"
#include "records/text_codec.h"
#include "toolkit.h"

namespace {

constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
constexpr TextEncoding kGbk = TextEncoding::kGbk;
constexpr TextEncoding kGb18030 = TextEncoding::kGb18030;

// Names of each kind the decision tells apart, as stored bytes.
const std::vector<std::string>& wordPool() {
  static const std::vector<std::string> pool = {
      "Ann",               // ASCII: tells nothing
      "中",                // UTF-8 alone: three bytes, no GB form
      "张三",              // UTF-8 that has the form of GB text too
      "\xD5\xC5\xC8\xFD",  // 张三 in GB: no UTF-8
      "\xC5\xAE",          // 女 in GB: valid UTF-8 too (Ů)
      "Jos\xC3\xA9",       // José in UTF-8: GB reads it plainly wrong
      "Zo\xC3\xAB",        // Zoë in UTF-8, of GB's form too
      "\x95\x34\xB2\x35",  // 𠮷 in GB18030, four bytes: no GBK
      "\x84\x31\xA5\x30",  // of GB18030's form, no character
      "a\x80",             // damage: text of neither
  };
  return pool;
}

// Every list of one to three names from the pool, in every order.
std::vector<std::vector<std::string>> everyList() {
  const std::vector<std::string>& pool = wordPool();
  std::vector<std::vector<std::string>> lists;
  for (const std::string& a : pool) {
    lists.push_back({a});
    for (const std::string& b : pool) {
      lists.push_back({a, b});
      for (const std::string& c : pool) lists.push_back({a, b, c});
    }
  }
  return lists;
}

// The records of one name each, sex "F", as a list in memory.
class Records {
 public:
  explicit Records(const std::vector<std::string>& names) {
    Node* tail = &head_;
    int id = 0;
    for (const std::string& name : names) {
      Node* node = new Node{};
      node->id = ++id;
      std::memcpy(node->name, name.data(), name.size());
      std::memcpy(node->sex, "F", 2);
      tail->next = node;
      tail = node;
    }
  }
  ~Records() { freeRecords(head_); }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  Node* head() { return &head_; }

 private:
  Node head_{};
};

struct Setting {
  TextEncoding console;
  TextEncoding set;
};

// Each console, with each encoding a new file may get in it.
const Setting kSettings[] = {{kUtf8, kUtf8}, {kUtf8, kGb18030},    {kGbk, kGbk},
                             {kGbk, kUtf8},  {kGb18030, kGb18030}, {kGb18030, kUtf8}};

EncodingDecision decide(const std::vector<std::string>& names, const Setting& setting) {
  Records records(names);
  return decideEncoding(records.head(), tallyWords(records.head()), setting.set, setting.console);
}

std::string shown(const std::vector<std::string>& names, const Setting& setting) {
  std::string text = "console " + std::to_string(static_cast<int>(setting.console)) + ", set " +
                     std::to_string(static_cast<int>(setting.set)) + ":";
  for (const std::string& name : names) {
    text += " \"";
    for (const unsigned char byte : name) {
      constexpr char kHex[] = "0123456789ABCDEF";
      text += byte < 0x80 ? std::string(1, static_cast<char>(byte))
                          : std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
    }
    text += "\"";
  }
  return text;
}

bool sameDecision(const EncodingDecision& a, const EncodingDecision& b) {
  return a.encoding == b.encoding && a.convertFrom == b.convertFrom;
}

// The decision depends on which words a file holds, not on their order nor
// on its ASCII names, and it is the set encoding, UTF-8 or the console's GB
// family; a mixed file converts the family it is not in.
TEST(EncodingDecision, DependsOnTheWordsAloneAndPicksOneOfTheFamilies) {
  int mixedFiles = 0;
  for (const Setting& setting : kSettings) {
    const TextEncoding gb = gbFileEncoding(setting.console);
    for (const std::vector<std::string>& names : everyList()) {
      const EncodingDecision decision = decide(names, setting);
      EXPECT_TRUE(decision.encoding == setting.set || decision.encoding == kUtf8 || decision.encoding == gb)
          << shown(names, setting);
      if (decision.convertFrom) {
        ++mixedFiles;
        EXPECT_EQ(*decision.convertFrom, decision.encoding == kUtf8 ? gb : kUtf8) << shown(names, setting);
      }
      std::vector<std::string> reordered = names;
      std::reverse(reordered.begin(), reordered.end());
      std::rotate(reordered.begin(), reordered.begin() + 1, reordered.end());
      EXPECT_TRUE(sameDecision(decide(reordered, setting), decision)) << shown(names, setting);
      std::vector<std::string> withAscii = names;
      withAscii.insert(withAscii.begin() + 1, "Bob");
      EXPECT_TRUE(sameDecision(decide(withAscii, setting), decision)) << shown(names, setting);
    }
  }
  EXPECT_GT(mixedFiles, 0) << "the pool makes mixed files";
}

// A mixed file, its words converted, is decided the same way again and
// found mixed no more: the next load of what the save wrote converts
// nothing.
TEST(EncodingDecision, AConvertedFileIsOfOneEncodingAtItsNextLoad) {
  for (const Setting& setting : kSettings) {
    for (const std::vector<std::string>& names : everyList()) {
      Records records(names);
      const EncodingDecision decision =
          decideEncoding(records.head(), tallyWords(records.head()), setting.set, setting.console);
      if (!decision.convertFrom) continue;
      const MixedConversion conversion = convertMixedWords(records.head(), decision, {}, EventSink{});
      EXPECT_GT(conversion.converted, 0) << shown(names, setting);
      EXPECT_EQ(conversion.cuts, std::vector<RecordEvent>{}) << "short words fit";
      const EncodingDecision again =
          decideEncoding(records.head(), tallyWords(records.head()), setting.set, setting.console);
      EXPECT_EQ(again.encoding, decision.encoding) << shown(names, setting);
      EXPECT_EQ(again.convertFrom, std::nullopt) << shown(names, setting);
    }
  }
}

// The loader decides as the function does over the words it loaded: its
// tally, made while reading, is the one `tallyWords` makes of the list.
TEST(EncodingDecision, IsTheLoadersDecision) {
  for (const Setting& setting : kSettings) {
    for (const std::vector<std::string>& names : everyList()) {
      std::vector<std::string> lines;
      for (std::size_t i = 0; i < names.size(); ++i)
        lines.push_back(std::to_string(i + 1) + " " + names[i] + " F 1 2 3 6");
      MemoryDisk disk;
      disk.setFile(kDataFileName, dataFileOf(lines));
      RecordState state{.encoding = setting.set, .consoleEncoding = setting.console};
      Node loaded{};
      ASSERT_EQ(readFile(&loaded, disk, state), 1);
      freeRecords(loaded);
      EXPECT_EQ(state.encoding, decide(names, setting).encoding) << shown(names, setting);
    }
  }
}

// Converted words that no longer fit are cut at a whole character, each
// told with the line the load noted for it; a word short enough is noted by
// no line, and cannot be cut.
TEST(EncodingDecision, ConvertedWordsThatNoLongerFitAreCutAndToldWithTheirLines) {
  // Two UTF-8 words against one GB word of 40 中 (80 bytes): into UTF-8 it
  // takes 120 bytes and is cut to 33 中 (99 bytes, with the NUL 100).
  std::string longG;
  std::string keptU;
  for (int i = 0; i < 40; ++i) longG += "\xD6\xD0";
  for (int i = 0; i < 33; ++i) keptU += "中";
  Records records({"中", "李四", longG});
  const Node* third = records.head()->next->next->next;
  const EncodingDecision decision = decideEncoding(records.head(), tallyWords(records.head()), kUtf8, kUtf8);
  ASSERT_EQ(decision.encoding, kUtf8);
  ASSERT_EQ(decision.convertFrom, kGb18030);
  const MixedConversion conversion =
      convertMixedWords(records.head(), decision, {{third, WordField::kName, 7}}, EventSink{});
  EXPECT_EQ(conversion.converted, 1);
  EXPECT_EQ(conversion.cuts, (std::vector<RecordEvent>{{.kind = EventKind::kWordCut,
                                                        .firstLine = 7,
                                                        .lastLine = 7,
                                                        .field = WordField::kName,
                                                        .stored = keptU}}));
  EXPECT_EQ(std::string(third->name), keptU);
}

}  // namespace
