/*
 * Gives the load and save tests both sides of their comparisons: a bulk list with the text a data
 * file of it holds, and the events a load is expected to send. The event helpers set just the
 * fields their kind uses; the rest keep their defaults.
 */
#include "data_file_fixture.h"

#include <cstdint>
#include <string>
#include <string_view>

std::string appendRecords(Node& head, int count) {
  Node* tail = &head;
  while (tail->next != nullptr) tail = tail->next;
  std::string text;
  for (int i = 0; i < count; ++i) {
    // Row 0 holds 100000, 学生0, 女, 0, 0, 2147483647, -2147483648 and row 1 holds 100001, student1,
    // M, 1, -1, 60, 1, so a few rows already mix scripts, signs and 32-bit limits.
    const Fields record{100000 + i,
                        (i % 2 == 0 ? "学生" : "student") + std::to_string(i),
                        i % 3 == 0 ? "女" : "M",
                        i % 101,
                        -i,
                        i % 7 == 0 ? INT32_MAX : 60,
                        i % 5 == 0 ? INT32_MIN : i};  // not the sum: kept as stored
    tail->next = new Node(nodeOf(record));
    tail = tail->next;
    text += dataLine(record) + "\n";
  }
  return text;
}

RecordEvent skipped(long first, long last) {
  return {.kind = EventKind::kRecordSkipped, .firstLine = first, .lastLine = last};
}
RecordEvent skipped(long line) { return skipped(line, line); }
RecordEvent nuls(long first, long last, std::uint64_t count) {
  return {.kind = EventKind::kNulBytes, .firstLine = first, .lastLine = last, .count = count};
}
RecordEvent nulsAtEnd(long first, long last, std::uint64_t count) {
  return {.kind = EventKind::kNulBytesAtEnd, .firstLine = first, .lastLine = last, .count = count};
}
RecordEvent stray(long line) { return {.kind = EventKind::kStrayText, .firstLine = line, .lastLine = line}; }
RecordEvent cut(long line, WordField field, const std::string& kept) {
  return {.kind = EventKind::kWordCut, .firstLine = line, .lastLine = line, .field = field, .stored = kept};
}
