#include "records/record_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Relinks the records after `head` by the key `keyOf` gives each, in the
// order `before` puts keys. Each key is taken once, beside its record, so
// that the sort compares keys in one array rather than going to every
// record, which lie all over the heap, at each comparison.
template <typename KeyOf, typename Before>
void sortByKey(Node* head, KeyOf keyOf, Before before) {
  using Key = decltype(keyOf(*head));
  std::vector<std::pair<Key, Node*>> keyed;
  for (Node* record = head->next; record != nullptr; record = record->next) {
    keyed.emplace_back(keyOf(*record), record);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&](const auto& a, const auto& b) { return before(a.first, b.first); });
  Node* tail = head;
  for (const auto& [key, record] : keyed) {
    tail->next = record;
    tail = record;
  }
  tail->next = nullptr;
}

// Scores and the total, highest first.
void sortByScore(Node* head, std::int32_t Node::*score) {
  sortByKey(
      head, [score](const Node& record) { return record.*score; }, std::greater<>());
}

// A word as the sort holds it: its first eight bytes as one number, in
// which they compare as the word's own bytes do, and the word itself, read
// only when two words begin alike.
struct WordKey {
  std::uint64_t start;
  std::string_view word;
};

WordKey wordKey(std::string_view word) {
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    start = (start << 8U) | (i < word.size() ? static_cast<unsigned char>(word[i]) : 0U);
  }
  return {start, word};
}

// A word by its bytes, as unsigned bytes (char_traits<char> compares as
// memcmp does), ascending.
void sortByWord(Node* head, WordKey (*keyOf)(const Node&)) {
  sortByKey(head, keyOf, [](const WordKey& a, const WordKey& b) {
    return a.start != b.start ? a.start < b.start : a.word < b.word;
  });
}

}  // namespace

void sortRecords(Node* head, RecordOrder order) {
  switch (order) {
    case RecordOrder::kList:
      return;
    case RecordOrder::kId:
      sortByKey(
          head, [](const Node& record) { return record.id; }, std::less<>());
      return;
    case RecordOrder::kName:
      sortByWord(head, [](const Node& record) { return wordKey(record.name); });
      return;
    case RecordOrder::kSex:
      sortByWord(head, [](const Node& record) { return wordKey(record.sex); });
      return;
    case RecordOrder::kChinese:
      sortByScore(head, &Node::chinese);
      return;
    case RecordOrder::kMath:
      sortByScore(head, &Node::math);
      return;
    case RecordOrder::kEnglish:
      sortByScore(head, &Node::english);
      return;
    case RecordOrder::kTotal:
      sortByScore(head, &Node::total);
      return;
  }
}
