// Putting the list in the order of a field: scores and the total highest
// first, the number ascending, words by their bytes as stored (unsigned),
// and records the order finds equal in the order they had.
#include "records/record_order.h"

#include <vector>

#include <gtest/gtest.h>

#include "toolkit.h"

namespace {

TEST(RecordOrderTest, EachFieldSortsItsWayAndTiesKeepTheListsOrder) {
  // Ids 1 to 5 in list order; the bytes 0x80 and above sort after ASCII.
  const std::vector<Fields> records = {
      {3, "b", "M", 70, 90, 50, 210}, {1, "\xC0\xEE", "F", 80, 90, 50, 220}, {2, "a", "M", 70, 95, 60, 225},
      {5, "B", "F", 90, 85, 60, 235}, {4, "b", "F", -70, 90, 50, 70},
  };
  const struct {
    RecordOrder order;
    std::vector<int> ids;  // the records' ids afterwards
  } cases[] = {
      {RecordOrder::kList, {3, 1, 2, 5, 4}},    {RecordOrder::kId, {1, 2, 3, 4, 5}},
      {RecordOrder::kName, {5, 2, 3, 4, 1}},    {RecordOrder::kSex, {1, 5, 4, 3, 2}},
      {RecordOrder::kChinese, {5, 1, 3, 2, 4}}, {RecordOrder::kMath, {2, 3, 1, 4, 5}},
      {RecordOrder::kEnglish, {2, 5, 3, 1, 4}}, {RecordOrder::kTotal, {5, 2, 1, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.order));
    Node head{};
    Node* tail = &head;
    for (const Fields& record : records) {
      tail->next = new Node(nodeOf(record));
      tail = tail->next;
      tail->next = nullptr;
    }
    sortRecords(&head, c.order);
    std::vector<int> ids;
    for (const Fields& record : recordsOf(head)) ids.push_back(static_cast<int>(record.id));
    EXPECT_EQ(ids, c.ids);
    freeRecords(head);
  }
  // Words that begin alike for more than the eight bytes the sort holds
  // beside each record, and a word that is the start of another.
  Node head{};
  Node* tail = &head;
  int id = 0;
  for (const char* name : {"abcdefgh2", "abcdefgh", "abcdefgh1", "abcdefgh\xE5", "abcdefg"}) {
    tail->next = new Node(nodeOf({++id, name, "M", 0, 0, 0, 0}));
    tail = tail->next;
    tail->next = nullptr;
  }
  sortRecords(&head, RecordOrder::kName);
  std::vector<int> ids;
  for (const Fields& record : recordsOf(head)) ids.push_back(static_cast<int>(record.id));
  EXPECT_EQ(ids, (std::vector<int>{5, 2, 3, 1, 4}));
  freeRecords(head);

  Node empty{};
  sortRecords(&empty, RecordOrder::kTotal);
  EXPECT_EQ(empty.next, nullptr);
}

}  // namespace
