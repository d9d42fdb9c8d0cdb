// Unit tests of the record list: predecessor results of the searches,
// duplicates, deletion at either end, insertion with its save, and the total.

#include "records/record_list.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "records/data_file.h"
#include "records/node.h"
#include "records/record_state.h"
#include "toolkit.h"

namespace {

// The default scores add up to the default total (90 + 85 + 77 = 252), so a test names only the id
// and name it cares about, and the saved lines expected further down end in these four numbers.
Node makeRecord(std::int32_t id, std::string_view name, std::string_view sex = "F") {
  return nodeOf({id, std::string(name), std::string(sex), 90, 85, 77, 252});
}

// A list on a local head, freed when the test ends.
class RecordListTest : public ::testing::Test {
 protected:
  // Runs after a derived fixture's own members are gone, so it may use only `head`. Every node
  // linked here must come from `new`.
  ~RecordListTest() override { freeRecords(head); }

  // Appends copies of `records`, in order, without saving.
  void build(std::initializer_list<Node> records) {
    // Starting from the current end lets a second call add to the list instead of dropping what it
    // holds.
    Node* tail = &head;
    while (tail->next != nullptr) tail = tail->next;
    for (const Node& record : records) {
      tail->next = new Node(record);
      tail = tail->next;
      // The copy brought the source's `next` along; clearing it keeps the list ended at the newest
      // node.
      tail->next = nullptr;
    }
  }

  // The node at `index` from the front (0 is the first record).
  Node* at(int index) const {
    // `index` is not checked: with three records, at(3) is null, which would equal a failed
    // search, and at(4) dereferences null.
    Node* node = head.next;
    for (int i = 0; i < index; ++i) node = node->next;
    return node;
  }

  std::vector<std::int32_t> ids() const {
    std::vector<std::int32_t> result;
    for (const Node* node = head.next; node != nullptr; node = node->next) result.push_back(node->id);
    return result;
  }

  // Holds no record itself; it stands as the predecessor of the first one, and its null `next`
  // means an empty list.
  Node head{};
};

TEST_F(RecordListTest, SearchingAnEmptyListFindsNothing) {
  // The head's own id is 0 here, so a search that tested the head as if it were a record would
  // show up.
  EXPECT_EQ(searchStuInfoById(0, &head), nullptr);
  EXPECT_EQ(searchStuInfoByName("", &head), nullptr);
  EXPECT_EQ(searchStuInfoByName("Ann", &head), nullptr);
}

TEST_F(RecordListTest, SearchesReturnTheNodeBeforeTheMatch) {
  build({makeRecord(1, "Ann"), makeRecord(2, "Bob"), makeRecord(3, "Cy")});

  // A match on the first record gives the head, not null, so null is left to mean "not found".
  EXPECT_EQ(searchStuInfoById(1, &head), &head);
  EXPECT_EQ(searchStuInfoById(2, &head), at(0));
  EXPECT_EQ(searchStuInfoById(3, &head), at(1));
  EXPECT_EQ(searchStuInfoById(4, &head), nullptr);

  EXPECT_EQ(searchStuInfoByName("Ann", &head), &head);
  EXPECT_EQ(searchStuInfoByName("Bob", &head), at(0));
  EXPECT_EQ(searchStuInfoByName("Cy", &head), at(1));
  EXPECT_EQ(searchStuInfoByName("Dee", &head), nullptr);
}

TEST_F(RecordListTest, DuplicatesFindTheOneNearestTheFront) {
  build({makeRecord(1, "Ann"), makeRecord(7, "Bob"), makeRecord(2, "Bob"), makeRecord(7, "Cy")});

  Node* byId = searchStuInfoById(7, &head);
  // Fatal on a mismatch, because the next line dereferences the result.
  ASSERT_EQ(byId, at(0));
  EXPECT_STREQ(byId->next->name, "Bob");

  Node* byName = searchStuInfoByName("Bob", &head);
  ASSERT_EQ(byName, at(0));
  EXPECT_EQ(byName->next->id, 7);
}

TEST_F(RecordListTest, NameSearchComparesWholeBytesExactly) {
  build({makeRecord(1, "abc"), makeRecord(2, "AB"), makeRecord(3, "张三")});

  // "ab" is both the start of "abc" and "AB" in another case, so neither a prefix match nor a
  // case-blind one passes.
  EXPECT_EQ(searchStuInfoByName("ab", &head), nullptr);
  EXPECT_EQ(searchStuInfoByName("abcd", &head), nullptr);
  EXPECT_EQ(searchStuInfoByName("ABC", &head), nullptr);
  EXPECT_EQ(searchStuInfoByName("张", &head), nullptr);
  EXPECT_EQ(searchStuInfoByName("abc", &head), &head);
  EXPECT_EQ(searchStuInfoByName("AB", &head), at(0));
  EXPECT_EQ(searchStuInfoByName("张三", &head), at(1));
}

TEST_F(RecordListTest, DeleteUnlinksTheRecordAfterThePredecessor) {
  build({makeRecord(1, "Ann"), makeRecord(2, "Bob"), makeRecord(3, "Cy"), makeRecord(4, "Dee")});

  deleteStuInfo(searchStuInfoById(1, &head));  // the first
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{2, 3, 4}));

  deleteStuInfo(searchStuInfoById(3, &head));  // one in the middle
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{2, 4}));

  // Kept across the deletion: this is the node of record 2, which stays in the list, so its `next`
  // can be checked afterwards.
  Node* beforeLast = searchStuInfoById(4, &head);
  ASSERT_EQ(beforeLast, at(0));
  deleteStuInfo(beforeLast);  // the last
  EXPECT_EQ(beforeLast->next, nullptr);
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(searchStuInfoById(4, &head), nullptr);
}

TEST_F(RecordListTest, DeletingTheOnlyRecordEmptiesTheList) {
  build({makeRecord(1, "Ann")});
  deleteStuInfo(&head);
  EXPECT_EQ(head.next, nullptr);
  EXPECT_EQ(searchStuInfoById(1, &head), nullptr);
}

// Insertion saves the list, through the program's own state: these tests
// run in a fresh directory of their own, with that state made afresh, its
// events kept.
class InsertTest : public RecordListTest {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing is inserted without
    // a scratch directory.
    ASSERT_FALSE(scratch_.path().empty());
    startProgramRecordState(systemDisk()).events = events_.sink();
  }
  // TearDown comes before the fixture's members are destroyed, while the program's state lives on
  // into the next test.
  void TearDown() override { programRecordState().events = EventSink{}; }  // it points at `events_`

  static std::string dataFile() { return readWholeFile(kDataFileName).value_or("<missing>"); }

  ScratchDirectory scratch_;
  EventLog events_;
};

TEST_F(InsertTest, InsertPutsACopyFirstAndSavesTheList) {
  // A local object: were this link kept, the fixture would later try to free memory that did not
  // come from `new`.
  Node stray{};
  Node first = makeRecord(1001, "Alice");
  first.next = &stray;  // the caller's link must not be kept
  insertStuInfo(&head, first);
  ASSERT_NE(head.next, nullptr);
  EXPECT_EQ(head.next->next, nullptr);
  EXPECT_EQ(dataFile(), "1001 Alice F 90 85 77 252\n");

  Node second = makeRecord(1002, "Bob", "M");
  second.total = 7;  // stored as given, not recomputed
  insertStuInfo(&head, second);
  ASSERT_EQ(ids(), (std::vector<std::int32_t>{1002, 1001}));
  EXPECT_STREQ(head.next->name, "Bob");
  // Each insertion saves the whole list again, newest first, instead of appending a line.
  EXPECT_EQ(dataFile(), "1002 Bob M 90 85 77 7\n1001 Alice F 90 85 77 252\n");
  EXPECT_TRUE(events_.empty());
}

TEST_F(InsertTest, AThirdRecordWithTheSameNumberIsFoundFirst) {
  build({makeRecord(1, "Ann"), makeRecord(7, "Bob"), makeRecord(7, "Cy")});
  EXPECT_EQ(searchStuInfoById(7, &head), at(0));

  insertStuInfo(&head, makeRecord(7, "Dee"));
  Node* found = searchStuInfoById(7, &head);
  ASSERT_EQ(found, &head);
  EXPECT_STREQ(found->next->name, "Dee");
  const std::string saved = dataFile();
  // Takes the first line with its line end. With no line end, npos + 1 wraps to 0 and the empty
  // result fails the comparison.
  EXPECT_EQ(saved.substr(0, saved.find('\n') + 1), "7 Dee F 90 85 77 252\n");
}

TEST(ComputeTotalTest, AddsTheScoresWrappingAt32Bits) {
  struct Case {
    std::int32_t chinese, math, english, total;
  };
  // Expected totals are written out because adding them here as signed integers could overflow,
  // which is undefined. Three times INT_MAX is 3 * 2^31 - 3, which modulo 2^32 is INT_MAX - 2.
  const Case cases[] = {
      {90, 85, 77, 252},
      {0, 0, 0, 0},
      {-1, -1, -1, -3},
      {-50, 20, 10, -20},
      {INT_MAX, 0, 0, INT_MAX},
      {INT_MAX, 1, 0, INT_MIN},       // past the top
      {0, INT_MAX, 2, INT_MIN + 1},   //
      {INT_MIN, -1, 0, INT_MAX},      // past the bottom
      {INT_MIN, 0, -2, INT_MAX - 1},  //
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX - 2},
      {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {INT_MAX, INT_MIN, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(computeTotal(c.chinese, c.math, c.english), c.total)
        << c.chinese << " + " << c.math << " + " << c.english;
  }
}

}  // namespace
