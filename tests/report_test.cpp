// The report of the class's figures over classes that stretch it: names as
// long as a field holds, many students sharing a score, more students in a
// band than a bar has blocks, scores at the ends of their range. Run in a
// console session over a disk in memory.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/report_mode.h"
#include "fake_terminal.h"
#include "memory_disk.h"
#include "records/record_list.h"
#include "records/record_state.h"
#include "records/text_codec.h"
#include "toolkit.h"

namespace {

// The report of `records`, in UTF-8, and its exit status.
struct Reported {
  int status = -1;
  std::string out;
};

Reported reportOf(const std::vector<Fields>& records) {
  std::vector<std::string> lines;
  for (const Fields& record : records) lines.push_back(dataLine(record));
  MemoryDisk disk;
  disk.setFile("studentInfo.txt", dataFileOf(lines));
  FakeTerminal terminal;
  RecordState& state = startProgramRecordState(disk);
  Reported reported;
  {
    const ConsoleSession session(terminal, state);
    reported.status = reportSavedRecords(terminal, disk);
  }
  freeRecords(List);
  reported.out = terminal.output();
  return reported;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The columns of `line` at the most: two for every character that is not
// ASCII, wide or not.
std::size_t mostColumns(std::string_view line) {
  std::size_t columns = 0;
  for (const char byte : line) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
      ++columns;
    } else if (value >= 0xC0) {
      columns += 2;
    }
  }
  return columns;
}

std::string repeat(std::string_view text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

TEST(ReportTest, EveryLineFitsEightyColumnsHoweverLongTheNamesAndTheTies) {
  std::vector<Fields> records;
  // 99 bytes, the most a name holds: 33 Chinese characters, 66 columns.
  const std::string longName = repeat("张", 33);
  for (int i = 0; i < 1000; ++i) {
    records.push_back({INT32_MIN + i, longName, "男", 100, i % 101, INT32_MIN, -1});
  }
  records.push_back({INT32_MAX, longName, "女", INT32_MAX, -5, 0, INT32_MAX});
  const Reported reported = reportOf(records);
  EXPECT_EQ(reported.status, 0);
  const std::vector<std::string> lines = linesOf(reported.out);
  for (const std::string& line : lines) EXPECT_LE(mostColumns(line), 80U) << line;
  // The first ten of the thousand who share the highest Chinese score, then how many.
  EXPECT_NE(reported.out.find("等 1000 人\n"), std::string::npos);
  // A thousand in one band: a block for each 36 of them, 28 blocks.
  EXPECT_NE(reported.out.find("分数分布（每个 █ 代表 36 人，不足 36 人的也画一个）\n"), std::string::npos);
  EXPECT_NE(reported.out.find("      90-100  " + repeat("█", 28) + " 1000\n"), std::string::npos);
  // The scores out of 0 to 100 in a line of their own, none lost.
  EXPECT_NE(reported.out.find("  0-100 以外  █ 1\n"), std::string::npos);
  EXPECT_NE(reported.out.find("  0-100 以外  " + repeat("█", 28) + " 1000\n"), std::string::npos);
  // The extremes and their sum in 64 bits.
  EXPECT_NE(reported.out.find("  最高分：2147483647，"), std::string::npos);
  EXPECT_NE(reported.out.find("  最低分：-2147483648，"), std::string::npos);
}

// The average to one decimal, halves away from zero, with no "-0.0" and no
// overflow; the first average is Chinese's.
TEST(ReportTest, TheAverageIsRoundedToOneDecimalHalvesAwayFromZero) {
  const struct {
    std::vector<std::int32_t> scores;
    const char* average;
  } cases[] = {
      {{1, 2}, "1.5"},
      {{-1, -2}, "-1.5"},
      {{0, 0, 1}, "0.3"},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "0.1"},    // 0.05
      {{-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "-0.1"},  // -0.05
      {{-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "0.0"},
      {{INT32_MAX, INT32_MAX, INT32_MAX}, "2147483647.0"},
      {{INT32_MIN, INT32_MIN}, "-2147483648.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.average);
    std::vector<Fields> records;
    for (const std::int32_t score : c.scores) records.push_back({1, "A", "F", score, 0, 0, score});
    const Reported reported = reportOf(records);
    EXPECT_NE(reported.out.find("\n语文\n  平均分：" + std::string(c.average) + "\n"), std::string::npos)
        << reported.out;
  }
}

// GBK has the block (A8 80), as the system's converter agrees: a GBK
// console gets it, converted as every text is.
TEST(ReportTest, GbkHasTheBlock) {
  EXPECT_EQ(convertWord("█", TextEncoding::kUtf8, TextEncoding::kGbk), "\xA8\x80");
  EXPECT_EQ(byIconv("GBK", "UTF-8", "█"), "\xA8\x80");
}

}  // namespace
