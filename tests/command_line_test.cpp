// The program's arguments: its two options answer without touching any
// file, and anything else is refused with status 2. With no argument the
// program runs its menus, as every other end-to-end test shows.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "toolkit.h"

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
    EXPECT_EQ(run.dataFile, kAlice);  // as it was: not even rewritten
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
    EXPECT_EQ(run.dataFile, kAlice);  // as it was: not even rewritten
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

// `text` as UTF-16LE, as a version resource holds its strings.
std::string utf16(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// The value of the string `key` in the version resource in `exe`: after the
// key's terminating zero and the padding to a 32-bit boundary, up to its
// own terminating zero. Empty when there is no such key.
std::string resourceString(const std::string& exe, std::u16string_view key) {
  std::size_t at = exe.find(utf16(key) + std::string(2, '\0'));
  if (at == std::string::npos) return {};
  at += 2 * key.size() + 2;
  while (at + 1 < exe.size() && exe[at] == '\0' && exe[at + 1] == '\0') at += 2;
  std::string value;
  while (at + 1 < exe.size() && (exe[at] != '\0' || exe[at + 1] != '\0')) {
    value += exe.substr(at, 2);
    at += 2;
  }
  return value;
}

std::uint32_t littleEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Explorer shows the file's version and description from its version
// resource: the fixed part holds the version as numbers, the string table
// the names.
TEST(CommandLine, TheWindowsProgramCarriesTheVersionInItsResource) {
  const std::vector<std::string> command = programCommand(RunMode::kWindows);
  if (runMode() != RunMode::kWindows) GTEST_SKIP() << "the Windows program is read in the Windows run";
  if (command.empty()) GTEST_SKIP() << "this build has no Windows program";
  const std::optional<std::string> exe = readWholeFile(command.back());
  ASSERT_TRUE(exe.has_value());
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  ASSERT_EQ(std::sscanf(GRADEBOOK_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  // VS_FIXEDFILEINFO: its signature, the structure's version, then the file's
  // and the product's version, each as two 32-bit halves.
  const std::size_t fixed = exe->find(std::string("\xbd\x04\xef\xfe", 4));
  ASSERT_NE(fixed, std::string::npos);
  ASSERT_LE(fixed + 24, exe->size());
  EXPECT_EQ(littleEndian32(*exe, fixed + 8), major << 16 | minor);
  EXPECT_EQ(littleEndian32(*exe, fixed + 12), patch << 16);
  EXPECT_EQ(littleEndian32(*exe, fixed + 16), major << 16 | minor);
  EXPECT_EQ(littleEndian32(*exe, fixed + 20), patch << 16);
  const std::u16string version(std::begin(GRADEBOOK_VERSION), std::end(GRADEBOOK_VERSION) - 1);
  const struct {
    std::u16string_view key;
    std::u16string value;
  } strings[] = {{u"FileDescription", u"学生成绩管理系统"},
                 {u"ProductName", u"gradebook"},
                 {u"FileVersion", version},
                 {u"ProductVersion", version},
                 {u"OriginalFilename", u"gradebook.exe"}};
  for (const auto& string : strings) {
    EXPECT_EQ(resourceString(*exe, string.key), utf16(string.value))
        << std::string(string.key.begin(), string.key.end());
  }
  // The strings are those of Simplified Chinese, in Unicode.
  EXPECT_NE(exe->find(utf16(u"080404b0")), std::string::npos);
}

}  // namespace
