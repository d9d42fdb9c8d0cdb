// Output far longer than one write of the program takes: the list of many
// records, written through a pipe in many pieces, each byte once and in
// order.
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "toolkit.h"

namespace {

TEST(LongOutput, AListOfManyRecordsReachesThePipeWholeAndInOrder) {
  // About 100 bytes a record, shown with the rule under its row: several
  // times what one write takes (64 KiB on Windows).
  constexpr int kRecords = 4000;
  std::vector<Fields> records;
  std::vector<std::string> lines;
  for (int i = 0; i < kRecords; ++i) {
    records.push_back({i, "name" + std::to_string(i), "F", 1, 2, 3, 6});
    lines.push_back(dataLine(records.back()));
  }
  const RunResult run = runProgram({.dataFile = dataFileOf(lines), .input = "5\n0\n"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  ASSERT_GT(run.out.size(), std::size_t{4} << 16);
  std::size_t at = 0;
  for (const Fields& record : records) {
    const std::size_t found = run.out.find(shown(tableRow(record)), at);
    ASSERT_NE(found, std::string::npos) << "row of " << record.id << " missing after byte " << at;
    at = found + 1;
  }
  const std::string first = shown(tableRow(records.front()));
  EXPECT_EQ(run.out.find(first, run.out.find(first) + 1), std::string::npos) << "a row written twice";
  // What the list ends with, after its last row.
  EXPECT_NE(run.out.find(shown("是否继续操作！！！！(yse:1/no:0)(1/0)"), at), std::string::npos);
}

}  // namespace
