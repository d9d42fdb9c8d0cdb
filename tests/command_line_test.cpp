// The program's arguments: its two options answer without touching any
// file, and anything else is refused with status 2. With no argument the
// program runs its menus, as every other end-to-end test shows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"

namespace {

const std::string kAlice = "1001 Alice F 90 85 77 252\n";

// The usage as the user reads it, in UTF-8 with LF line ends.
constexpr const char* kUsage =
    "用法：gradebook [--help | --version]\n"
    "Usage: gradebook [--help | --version]\n"
    "\n"
    "gradebook 管理一组学生的成绩记录：通过编号菜单添加、删除、修改、查询和输出。\n"
    "记录保存在当前文件夹的 studentInfo.txt 中，每次修改后立即写入。\n"
    "gradebook keeps a group of students' grade records through numbered menus,\n"
    "in the file studentInfo.txt in the current folder, saved after every change.\n"
    "\n"
    "结束输入 / to end the input: Ctrl+D（Linux），Ctrl+Z 后按回车 / then Enter（Windows）\n"
    "使用说明 / guide: /usr/share/doc/gradebook/使用说明.md；Windows：gradebook.exe 旁的 使用说明.txt\n"
    "  --help     显示本说明 / show this help\n"
    "  --version  显示版本 / show the version\n";

// A data file is there, and input waits, to show that an option reads
// neither: the file stays alone in its folder (not even a lock file is
// made), as it was.
TEST(CommandLine, OptionsAnswerWithoutTouchingAnyFile) {
  const struct {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{"--version"}, "gradebook " GRADEBOOK_VERSION "\n"},
      {{"--help"}, kUsage},
      {{"-h"}, kUsage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const RunResult run =
        runProgram({.dataFile = kAlice, .input = "1 1002 Bob M 60 70 80 0", .arguments = c.arguments});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, shown(c.out));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.dataFile, shown(kAlice));
    EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt"}));
  }
}

TEST(CommandLine, AnythingElseIsRefusedWithTheUsageAndStatus2) {
  const struct {
    std::vector<std::string> arguments;
    std::string named;  // the argument the refusal names
  } cases[] = {
      {{"studentInfo.txt"}, "studentInfo.txt"},
      {{"--versions"}, "--versions"},
      {{"-"}, "-"},
      {{""}, ""},
      {{"--help", "--version"}, "--version"},
      {{"--version", "extra"}, "extra"},
      {{"-x", "--help"}, "-x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const RunResult run = runProgram({.dataFile = kAlice, .input = "0", .arguments = c.arguments});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, shown("gradebook：无法识别的参数“" + c.named + "” / unknown argument '" + c.named +
                             "'\n" + kUsage));
    EXPECT_EQ(run.dataFile, shown(kAlice));
    EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt"}));
  }
}

// An answer that cannot be written is an error, like any failed output.
TEST(CommandLine, AnAnswerThatCannotBeWrittenEndsWithStatus1) {
  const RunResult run = runProgram({.output = OutputTo::kFull, .arguments = {"--version"}});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, shown("无法写入标准输出，程序就此结束。\n"));
  EXPECT_TRUE(run.entries.empty());
}

}  // namespace
