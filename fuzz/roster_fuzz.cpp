// Fuzzes the roster reader: any bytes as a roster to import, into a data
// file of either family. Whatever the roster holds, reading it must not
// crash or read out of bounds; a roster read without a fault must give
// records whose words are non-empty, hold no whitespace and fit their
// fields, each with a number of its own; and those records (those whose
// total is their sum), exported and read back, must be the same again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "records/record_fields.h"
#include "records/roster_export.h"
#include "records/roster_import.h"
#include "toolkit.h"

namespace {

bool isBlank(char byte) { return std::strchr(" \t\n\v\f\r", byte) != nullptr && byte != '\0'; }

void checkRecords(const RosterRead& read) {
  std::set<std::int32_t> ids;
  for (const RosterRecord& record : read.records) {
    if (!ids.insert(record.record.id).second) violated("a number twice");
    for (const RecordField& field : kRecordFields) {
      if (field.kind != FieldKind::kWord) continue;
      const std::string_view word = wordText(field, record.record);
      if (word.empty()) violated("an empty word");
      if (word.size() >= field.capacity) violated("a word that fills its field");
      for (const char byte : word)
        if (isBlank(byte)) violated("whitespace in a word");
    }
  }
}

std::vector<Fields> readRecords(const std::vector<RosterRecord>& read) {
  std::vector<Fields> records;
  records.reserve(read.size());
  for (const RosterRecord& record : read) records.push_back(fieldsOf(record.record));
  return records;
}

// The records of `read` whose total is their scores' sum (a file of the
// data file's own format may keep another), exported from a data file in
// `encoding` and read back into one.
void checkRoundTrip(const RosterRead& read, TextEncoding encoding) {
  std::vector<RosterRecord> summed;
  for (const RosterRecord& record : read.records) {
    const Node& r = record.record;
    if (r.total == computeTotal(r.chinese, r.math, r.english)) summed.push_back(record);
  }
  Node head{};
  Node* tail = &head;
  std::vector<Node> nodes(summed.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i] = summed[i].record;
    nodes[i].next = nullptr;
    tail->next = &nodes[i];
    tail = &nodes[i];
  }
  std::string roster;
  formatRoster(&head, encoding, "\r\n", [&roster](std::string_view bytes) {
    roster.append(bytes);
    return 0;
  });
  const RosterRead again = readRoster(roster, encoding);
  if (!again.problems.empty()) violated("the export of a roster read back with a fault");
  if (readRecords(again.records) != readRecords(summed))
    violated("the export of a roster read back as other records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const TextEncoding encoding : {TextEncoding::kUtf8, TextEncoding::kGb18030}) {
    const RosterRead read = readRoster(bytes, encoding);
    if (!read.problems.empty()) continue;
    checkRecords(read);
    checkRoundTrip(read, encoding);
  }
  return 0;
}
