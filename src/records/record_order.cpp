#include "records/record_order.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// True when `a` comes before `b` in `order`. Words compare as unsigned
// bytes (char_traits<char> compares as memcmp does).
bool before(const Node& a, const Node& b, RecordOrder order) {
  switch (order) {
    case RecordOrder::kId:
      return a.id < b.id;
    case RecordOrder::kName:
      return std::string_view(a.name) < std::string_view(b.name);
    case RecordOrder::kSex:
      return std::string_view(a.sex) < std::string_view(b.sex);
    case RecordOrder::kChinese:
      return a.chinese > b.chinese;
    case RecordOrder::kMath:
      return a.math > b.math;
    case RecordOrder::kEnglish:
      return a.english > b.english;
    case RecordOrder::kTotal:
      return a.total > b.total;
    case RecordOrder::kList:
      break;
  }
  return false;
}

}  // namespace

void sortRecords(Node* head, RecordOrder order) {
  if (order == RecordOrder::kList) return;
  std::vector<Node*> records;
  for (Node* record = head->next; record != nullptr; record = record->next) records.push_back(record);
  std::stable_sort(records.begin(), records.end(),
                   [order](const Node* a, const Node* b) { return before(*a, *b, order); });
  Node* tail = head;
  for (Node* record : records) {
    tail->next = record;
    tail = record;
  }
  tail->next = nullptr;
}
