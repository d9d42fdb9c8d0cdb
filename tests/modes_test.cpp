// The modes that only read the data file: `--list [--sort=FIELD]`, the table
// alone, and `--report`, the class's figures. Each reads the file as last
// saved, in either encoding, and shows it in the console's; none writes or
// makes a file, not even while another copy of the program holds the lock.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "screen_texts.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;

// A class of six: 叶平/女, a name with a comma and one with a double quote,
// two totals the same, and two English scores above 100 (the stored limits
// allow them). In list order.
const std::vector<Fields> kClass = {
    {1001, "叶平", "女", 90, 85, 77, 252},   {1002, "王,五", "男", 58, 92, 60, 210},
    {1003, "张\"三", "男", 95, 70, 88, 253}, {1004, "李四", "女", 58, 100, 99, 257},
    {1005, "Alice", "F", 75, 66, 101, 242},  {1006, "赵六", "男", 100, 45, 107, 252},
};

std::string fileOf(const std::vector<Fields>& records) {
  std::vector<std::string> lines;
  for (const Fields& record : records) lines.push_back(dataLine(record));
  return dataFileOf(lines);
}

// The table the listing screen draws of `records`, in UTF-8.
std::string tableOf(const std::vector<Fields>& records) {
  std::string table = head();
  for (const Fields& record : records) table += tableRow(record) + rule();
  return table;
}

// The records of kClass numbered `ids`, in that order.
std::vector<Fields> inOrder(const std::vector<int>& ids) {
  std::vector<Fields> records;
  for (const int id : ids) {
    for (const Fields& record : kClass) {
      if (record.id == id) records.push_back(record);
    }
  }
  return records;
}

// A subject's lines of the bands as the report draws them with `block`:
// the subject, then a line for each of `counts`, those of 0-59 to 90-100
// and, when given, of the scores outside 0 to 100.
std::string bandsOf(std::string_view subject, const std::vector<int>& counts, std::string_view block) {
  const char* const names[] = {"        0-59", "       60-69", "       70-79",
                               "       80-89", "      90-100", "  0-100 以外"};
  std::string lines = std::string(subject) + "\n";
  for (std::size_t band = 0; band < counts.size(); ++band) {
    std::string bar;
    for (int i = 0; i < counts[band]; ++i) bar += block;
    lines += std::string(names[band]) + "  " + (bar.empty() ? "" : bar + " ") + std::to_string(counts[band]) +
             "\n";
  }
  return lines;
}

// The report of kClass, in UTF-8, with `block` for a bar's block.
std::string classReport(std::string_view block) {
  return "成绩统计：studentInfo.txt，共 6 名学生\n"
         "\n"
         "语文\n"
         "  平均分：79.3\n"
         "  最高分：100，赵六（1006）\n"
         "  最低分：58，王,五（1002）、李四（1004）\n"
         "  及格（60 分及以上）：4 人\n"
         "数学\n"
         "  平均分：76.3\n"
         "  最高分：100，李四（1004）\n"
         "  最低分：45，赵六（1006）\n"
         "  及格（60 分及以上）：5 人\n"
         "英语\n"
         "  平均分：88.7\n"
         "  最高分：107，赵六（1006）\n"
         "  最低分：60，王,五（1002）\n"
         "  及格（60 分及以上）：6 人\n"
         "总分\n"
         "  平均分：244.3\n"
         "  最高分：257，李四（1004）\n"
         "  最低分：210，王,五（1002）\n"
         "  及格（180 分及以上，即三科平均 60 分）：6 人\n"
         "\n"
         "分数分布（每个 " +
         std::string(block) + " 代表 1 人）\n" + bandsOf("语文", {2, 0, 1, 0, 3}, block) +
         bandsOf("数学", {1, 1, 1, 1, 2}, block) + bandsOf("英语", {0, 1, 1, 1, 1, 2}, block) +
         "\n"
         "总分排名\n"
         "  名次  总分  学号  姓名\n"
         "     1   257  1004  李四\n"
         "     2   253  1003  张\"三\n"
         "     3   252  1001  叶平\n"
         "     3   252  1006  赵六\n"
         "     5   242  1005  Alice\n"
         "     6   210  1002  王,五\n";
}

bool onWindows() { return runMode() == RunMode::kWindows; }

// The UTF-8 data file `utf8` in `encoding` ("UTF-8", "GBK").
std::string encoded(const std::string& utf8, const char* encoding) {
  return byIconv(encoding, "UTF-8", utf8).value_or("(no converter)");
}

// Every mode, over the class's file in UTF-8 and in GBK: the exact bytes on
// standard output in the console's encoding, nothing on standard error,
// status 0, and the file alone in its folder as it was.
TEST(ReadingModes, PrintTheFileInTheConsolesEncodingAndLeaveItAsItWas) {
  const struct {
    std::vector<std::string> arguments;
    std::string expected;  // UTF-8
  } cases[] = {
      {{"--list"}, tableOf(kClass)},
      {{"--list", "--sort=id"}, tableOf(inOrder({1001, 1002, 1003, 1004, 1005, 1006}))},
      {{"--list", "--sort=chinese"}, tableOf(inOrder({1006, 1003, 1001, 1005, 1002, 1004}))},
      {{"--list", "--sort=math"}, tableOf(inOrder({1004, 1002, 1001, 1003, 1005, 1006}))},
      {{"--list", "--sort=english"}, tableOf(inOrder({1006, 1005, 1004, 1003, 1001, 1002}))},
      {{"--list", "--sort=total"}, tableOf(inOrder({1004, 1003, 1001, 1006, 1005, 1002}))},
      {{"--report"}, classReport("█")},
  };
  for (const char* encoding : {"UTF-8", "GBK"}) {
    const std::string file = encoded(fileOf(kClass), encoding);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(encoding) + " file, " + c.arguments.back());
      const RunResult run = runProgram({.dataFile = file, .arguments = c.arguments});
      ASSERT_EQ(run.failure, "");
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.out, shown(c.expected));
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.dataFile, file);
      EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt"}));
    }
  }
}

// Sorted by name or sex, by the bytes as stored: the two encodings put the
// Chinese words in orders of their own.
TEST(ReadingModes, NamesAndSexesSortByTheirBytesAsStored) {
  const struct {
    const char* encoding;
    const char* field;
    std::vector<int> ids;
  } cases[] = {
      // Alice; 叶 E5 8F B6, 张 E5 BC A0, 李 E6 9D 8E, 王 E7 8E 8B, 赵 E8 B5 B5.
      {"UTF-8", "--sort=name", {1005, 1001, 1003, 1004, 1002, 1006}},
      // Alice; 李 C0 EE, 王 CD F5, 叶 D2 B6, 张 D5 C5, 赵 D5 D4.
      {"GBK", "--sort=name", {1005, 1004, 1002, 1001, 1003, 1006}},
      // F; 女 E5 A5 B3, 男 E7 94 B7; ties in the list's order.
      {"UTF-8", "--sort=sex", {1005, 1001, 1004, 1002, 1003, 1006}},
      // F; 男 C4 D0, 女 C5 AE.
      {"GBK", "--sort=sex", {1005, 1002, 1003, 1006, 1001, 1004}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " " + c.field);
    const RunResult run =
        runProgram({.dataFile = encoded(fileOf(kClass), c.encoding), .arguments = {"--list", c.field}});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, shown(tableOf(inOrder(c.ids))));
  }
}

// A console that cannot show a block: the C locale here, and under Wine
// the code page it gives that locale (437). Its output is taken as UTF-8.
TEST(ReadingModes, AConsoleWithoutBlocksGetsHashes) {
  const RunResult run = runProgram({.dataFile = fileOf(kClass), .arguments = {"--report"}, .locale = "C"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  const std::string expected = classReport("#");
  EXPECT_EQ(run.out, onWindows() ? withCrLf(expected) : expected);
}

// No data file: an empty table, or a report that says there are no
// records; no file is made.
TEST(ReadingModes, AMissingFileIsAnEmptyClassAndStaysMissing) {
  const struct {
    const char* mode;
    std::string expected;
  } cases[] = {
      {"--list", head()},
      {"--report", "成绩统计：studentInfo.txt 中还没有学生记录。\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const RunResult run = runProgram({.arguments = {c.mode}});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, shown(c.expected));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.entries, std::vector<std::string>{});
  }
}

// A damaged file: its damage is told as a run's start tells it, but no
// backup is made and the file is left as it is; what could be read is
// shown.
TEST(ReadingModes, ADamagedFileIsToldOfButNotBackedUp) {
  const std::string file = typed(dataLine(kClass[0]) + "\n1002 broken\n" + dataLine(kClass[3]) + "\n");
  for (const char* mode : {"--list", "--report"}) {
    SCOPED_TRACE(mode);
    const RunResult run = runProgram({.dataFile = file, .arguments = {mode}});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, shown("studentInfo.txt 第 2 行的记录无法完整读取，已跳过。\n"));
    if (std::string_view(mode) == "--list") {
      EXPECT_EQ(run.out, shown(tableOf(inOrder({1001, 1004}))));
    }
    EXPECT_EQ(run.dataFile, file);
    EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt"}));
  }
}

// A file partly in UTF-8 and partly in GBK: the fewer's words are shown
// converted, as a run converts them, and the file is said to be left as it
// is, which it is: no backup is made.
TEST(ReadingModes, AMixedFileIsShownInOneEncodingAndLeftAsItIs) {
  const std::string file = dataFileOf({dataLine(kClass[0]), dataLine(kClass[2]), dataLine(kClass[4])}) +
                           encoded(dataLine(kClass[3]) + "\n", "GBK");
  const RunResult run = runProgram({.dataFile = file, .arguments = {"--list"}});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, shown(tableOf(inOrder({1001, 1003, 1005, 1004}))));
  EXPECT_EQ(run.err,
            shown("studentInfo.txt 中混用了 UTF-8 和 GBK/GB18030 两种编码：大多数姓名和性别用的是 UTF-8，"
                  "其余 2 个已在读入时转换为 UTF-8；文件本身没有改动。\n"));
  EXPECT_EQ(run.dataFile, file);
  EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt"}));
}

// A data file that cannot be read: one line on standard error, status 1,
// and nothing on standard output.
TEST(ReadingModes, AFileThatCannotBeReadIsOneLineAndStatus1) {
  for (const char* mode : {"--list", "--report"}) {
    SCOPED_TRACE(mode);
    const RunResult run = runProgram({.dataFileIsDirectory = true, .arguments = {mode}});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              shown("studentInfo.txt 是文件夹，不是存放记录的普通文件。本次运行不会读取或改写它。\n"));
  }
}

// A link to a file that is not there (a drive not plugged in) is no empty
// class: it is said, status 1, and the link is left as it is.
TEST_IN_MODES(kNativeModes, ReadingModes, ALinkToNothingIsSaidAndLeftAsItIs) {
  const ScratchDirectory scratch({.enter = false});
  ASSERT_FALSE(scratch.path().empty());
  const fs::path link = scratch.path() / "studentInfo.txt";
  fs::create_symlink("stick/grades.txt", link);
  for (const char* mode : {"--list", "--report"}) {
    SCOPED_TRACE(mode);
    const RunResult run = runProgram({.directory = scratch.path(), .arguments = {mode}});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        run.err,
        shown("studentInfo.txt 是指向 stick/grades.txt "
              "的链接，但那个文件不存在（例如所在的盘没有接上）。本次运行不会改写它，链接保持原样。\n"));
    EXPECT_EQ(fs::read_symlink(link), "stick/grades.txt");
    EXPECT_EQ(directoryEntries(scratch.path()), std::vector<std::string>{"studentInfo.txt"});
  }
}

// Under strace, over a damaged file (which a run backs up): no file is
// opened to be written, made, renamed, removed, cut or locked.
TEST_IN_MODES(kNativeModes, ReadingModes, MakeNoCallThatWritesOrLocksAFile) {
  if (!tracer().whyNot.empty()) GTEST_SKIP() << tracer().whyNot;
  const ScratchDirectory traces({.enter = false});
  ASSERT_FALSE(traces.path().empty());
  const std::string file = typed(dataLine(kClass[0]) + "\n1002 broken\n");
  // A file opened for writing; a lock taken; a file made, renamed, removed or cut.
  const std::regex writes(
      "^[0-9]+ +((open|openat)\\(.*(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC)|fcntl\\(.*F_(OFD_)?SETLKW?|flock\\(|"
      "(creat|rename|renameat2?|unlink|unlinkat|mkdir|mkdirat|link|linkat|symlink|symlinkat|truncate|"
      "ftruncate|"
      "fallocate)\\()");
  for (const char* mode : {"--list", "--report"}) {
    SCOPED_TRACE(mode);
    const fs::path trace = traces.path() / (std::string(mode).substr(2) + ".trace");
    const RunResult run = runProgram(
        {.dataFile = file,
         .arguments = {mode},
         .runUnder = {tracer().path, "-f", "-qq", "-o", trace.string(), "-e",
                      "trace=open,openat,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,link,"
                      "linkat,symlink,symlinkat,truncate,ftruncate,fallocate,flock,fcntl"},
         // LeakSanitizer cannot work under a tracer.
         .environment = {"ASAN_OPTIONS=detect_leaks=0"}});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    const std::optional<std::string> calls = readWholeFile(trace);
    ASSERT_TRUE(calls.has_value());
    ASSERT_NE(calls->find("studentInfo.txt"), std::string::npos) << "the data file was not read: " << *calls;
    std::size_t start = 0;
    for (std::size_t end = calls->find('\n'); end != std::string::npos; end = calls->find('\n', start)) {
      const std::string line = calls->substr(start, end - start);
      EXPECT_FALSE(std::regex_search(line, writes)) << line;
      start = end + 1;
    }
    EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt"}));
  }
}

// While a copy runs the menus (and holds the lock), both modes read the
// file as it last saved it, and leave every file of the folder as it was.
TEST(ReadingModes, WorkWhileAnotherCopyHoldsTheLock) {
  const ScratchDirectory scratch({.enter = false});
  ASSERT_FALSE(scratch.path().empty());
  const fs::path data = scratch.path() / "studentInfo.txt";
  ASSERT_TRUE(writeWholeFile(data, typed(fileOf({kClass[1]}))));
  LiveProgram first(scratch.path());
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.waitForOutput("**请输入对应数字(0-5)***"));
  first.type("1 1001 叶平 女 90 85 77 1\n");  // add 叶平, which saves
  ASSERT_TRUE(first.waitForOutput("是否继续操作！！！！(yse:1/no:0)(1/0)"));
  const std::optional<std::string> saved = readWholeFile(data);
  const std::vector<std::string> entries = directoryEntries(scratch.path());
  ASSERT_NE(std::find(entries.begin(), entries.end(), "studentInfo.txt.lock"), entries.end());

  const RunResult list = runProgram({.directory = scratch.path(), .arguments = {"--list"}});
  ASSERT_EQ(list.failure, "");
  EXPECT_EQ(list.exitStatus, 0);
  EXPECT_EQ(list.out, shown(tableOf(inOrder({1001, 1002}))));
  EXPECT_EQ(list.err, "");
  const RunResult report = runProgram({.directory = scratch.path(), .arguments = {"--report"}});
  ASSERT_EQ(report.failure, "");
  EXPECT_EQ(report.exitStatus, 0);
  EXPECT_TRUE(report.out.starts_with(shown("成绩统计：studentInfo.txt，共 2 名学生\n"))) << report.out;
  EXPECT_EQ(readWholeFile(data), saved);
  EXPECT_EQ(directoryEntries(scratch.path()), entries);

  first.type("0\n");
  EXPECT_EQ(first.finish().exitStatus, 0);
}

// 10^5 records: the listing is the listing screen's table, byte for byte,
// as a run shows it between the menu and the question after it.
TEST(ReadingModes, TheListOfManyRecordsIsTheListScreensTable) {
  constexpr int kRecords = 100000;
  std::vector<Fields> records = kClass;
  for (int i = 0; i < kRecords - static_cast<int>(kClass.size()); ++i) {
    const int score = i % 101;
    records.push_back({i, "学生" + std::to_string(i), i % 2 == 0 ? "男" : "女", score, 100 - score,
                       (score * 7) % 101, score + (100 - score) + (score * 7) % 101});
  }
  const std::string file = typed(fileOf(records));
  const RunResult screen = runProgram({.dataFile = file, .input = "5 0"});
  ASSERT_EQ(screen.failure, "");
  const std::size_t begin = screen.out.find(shown(rule()));
  const std::size_t end = screen.out.rfind(shown(cont()));
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string table = screen.out.substr(begin, end - begin);
  ASSERT_EQ(table, shown(tableOf(records)));

  const RunResult list = runProgram({.dataFile = file, .arguments = {"--list"}});
  ASSERT_EQ(list.failure, "");
  EXPECT_EQ(list.exitStatus, 0);
  EXPECT_TRUE(list.out == table) << "the listing differs from the list screen's table";
  EXPECT_EQ(list.dataFile, file);
}

}  // namespace
