// The zip's two batch files, 导出成绩表.bat and 成绩统计.bat, run by Wine's
// cmd.exe as a double click runs them: from another folder, in a class's
// folder whose name has hanzi, a space and brackets, beside a stand-in for
// gradebook.exe (stand_in_gradebook.cpp) that logs where it ran and what it
// was given, and fails when told to. The batch files are those the Windows
// tree writes into the zip. Wine runs in zh_CN.UTF-8: its OEM code page is
// 936, as on a Chinese Windows, and the folder's name on the disk is the
// UTF-8 one the user sees.
#include <locale.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr RunMode kWindows = RunMode::kWindows;
const fs::path kWindowsTree = GRADEBOOK_WINDOWS_DIR;
const fs::path kStandIn = GRADEBOOK_STAND_IN;
const std::string kClass = "三年二班 (2027) 成绩";

// The skip reason when this build cannot run the batch files.
std::string cannotRun() {
  if (programCommand(kWindows).empty()) return "needs the Windows program and Wine";
  if (kStandIn.empty()) return "needs stand_in_gradebook.exe";
  const locale_t utf8 = ::newlocale(LC_ALL_MASK, "zh_CN.UTF-8", nullptr);
  if (utf8 == nullptr)
    return "needs the zh_CN.UTF-8 locale (as root: localedef -i zh_CN -f UTF-8 zh_CN.UTF-8)";
  ::freelocale(utf8);
  if (!fs::is_regular_file(kWindowsTree / "导出成绩表.bat"))
    return "needs the batch files, which iconv writes (apt-get install libc-bin)";
  return "";
}

// `path` as Wine names it: on drive Z:, which is the Unix root.
std::string windowsPath(const fs::path& path) {
  std::string name = "Z:" + path.string();
  for (char& c : name) c = c == '/' ? '\\' : c;
  return name;
}

// A scratch folder holding the class's folder with a batch file and the
// stand-in beside it (unless told otherwise); the batch file is run from the
// scratch folder itself.
class WindowsBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = cannotRun(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_FALSE(scratch_.path().empty());
    classFolder_ = scratch_.path() / kClass;
    ASSERT_TRUE(fs::create_directory(classFolder_));
  }

  // Runs `batch` from the class's folder, the stand-in ending with `status`.
  RunResult run(const std::string& batch, int status, bool withProgram = true) {
    fs::copy_file(kWindowsTree / batch, classFolder_ / batch);
    if (withProgram) fs::copy_file(kStandIn, classFolder_ / "gradebook.exe");
    return runProgram({.mode = kWindows,
                       .directory = scratch_.path(),
                       .arguments = {windowsPath(classFolder_ / batch)},
                       .locale = "zh_CN.UTF-8",
                       .program = programCommand(kWindows).front(),
                       .environment = {"GRADEBOOK_STAND_IN_STATUS=" + std::to_string(status)}});
  }

  // What the stand-in in the class's folder logged: a line for each run.
  std::string programLog() const { return readWholeFile(classFolder_ / "stand-in.log").value_or(""); }

  ScratchDirectory scratch_{{.enter = false}};
  fs::path classFolder_;
};

// The spreadsheet of Wine's registry for .csv files: the stand-in, in the
// scratch folder, as `opener.exe`, while the object lives. Only one test
// registers it, so that no other one sees it come and go.
class CsvOpener {
 public:
  explicit CsvOpener(const fs::path& folder) : log_(folder / "stand-in.log") {
    fs::copy_file(kStandIn, folder / "opener.exe");
    std::string command = windowsPath(folder / "opener.exe");
    for (std::size_t at = 0; (at = command.find('\\', at)) != std::string::npos; at += 2)
      command.insert(at, "\\");
    const std::string entries = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\.csv]\r\n@=\"" +
                                std::string(kProgram) + "\"\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\" +
                                kProgram + "\\shell\\open\\command]\r\n@=\"\\\"" + command +
                                "\\\" --opened \\\"%1\\\"\"\r\n";
    registered_ = writeWholeFile(folder / "opener.reg", entries) &&
                  reg({"import", windowsPath(folder / "opener.reg")}).exitStatus == 0;
  }
  ~CsvOpener() {
    reg({"delete", "HKLM\\Software\\Classes\\.csv", "/f"});
    reg({"delete", std::string("HKLM\\Software\\Classes\\") + kProgram, "/f"});
  }
  CsvOpener(const CsvOpener&) = delete;
  CsvOpener& operator=(const CsvOpener&) = delete;

  bool registered() const { return registered_; }

  /// What the opener has logged once it has logged something, or "" when
  /// it has not within a minute: `start` does not wait for what it starts.
  std::string waitForLog() const {
    for (int tries = 0; tries < 600; ++tries) {
      const std::string log = readWholeFile(log_).value_or("");
      if (log.ends_with("\n")) return log;
      std::this_thread::sleep_for(100ms);
    }
    return "";
  }

 private:
  static constexpr const char* kProgram = "gradebook.test.csv";

  static RunResult reg(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "reg");
    return runProgram(
        {.mode = kWindows, .arguments = arguments, .program = programCommand(kWindows).front()});
  }

  fs::path log_;
  bool registered_ = false;
};

TEST_F(WindowsBatch, ExportRunsTheProgramInItsFolderSaysSoAndOpensTheTable) {
  const CsvOpener opener(scratch_.path());
  ASSERT_TRUE(opener.registered());
  const RunResult result = run("导出成绩表.bat", 0);
  ASSERT_EQ(result.failure, "");
  const std::string folder = windowsPath(classFolder_);
  EXPECT_EQ(result.out,
            shown("已把这个文件夹中的成绩导出到 \"" + folder + "\\成绩表.csv\"，正在打开它。\n", kWindows));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(programLog(), folder + "|--export|成绩表.csv\n");
  EXPECT_TRUE(fs::is_regular_file(classFolder_ / "成绩表.csv"));
  EXPECT_EQ(opener.waitForLog(), folder + "|--opened|" + folder + "\\成绩表.csv\n");
}

TEST_F(WindowsBatch, AFailedExportSaysSoHoldsTheWindowAndPassesTheStatusOn) {
  const RunResult result = run("导出成绩表.bat", 2);
  ASSERT_EQ(result.failure, "");
  EXPECT_EQ(result.out,
            shown("导出没有完成（原因见上面的提示），成绩表.csv 没有改动。\n按回车键关闭窗口。", kWindows));
  EXPECT_EQ(result.err, withCrLf("stand-in: told to fail\n"));
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(programLog(), windowsPath(classFolder_) + "|--export|成绩表.csv\n");
  EXPECT_FALSE(fs::exists(classFolder_ / "成绩表.csv"));
}

TEST_F(WindowsBatch, ReportRunsTheProgramInItsFolderAndHoldsTheWindow) {
  const RunResult result = run("成绩统计.bat", 0);
  ASSERT_EQ(result.failure, "");
  EXPECT_EQ(
      result.out,
      shown("report\n\n以上是这个文件夹中 studentInfo.txt 里全班成绩的统计。\n按回车键关闭窗口。", kWindows));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(programLog(), windowsPath(classFolder_) + "|--report\n");
}

TEST_F(WindowsBatch, AFailedReportSaysSoAndPassesTheStatusOn) {
  const RunResult result = run("成绩统计.bat", 1);
  ASSERT_EQ(result.failure, "");
  EXPECT_EQ(result.out, shown("\n没能统计（原因见上面的提示）。\n按回车键关闭窗口。", kWindows));
  EXPECT_EQ(result.err, withCrLf("stand-in: told to fail\n"));
  EXPECT_EQ(result.exitStatus, 1);
}

TEST_F(WindowsBatch, EachSaysSoWhenTheProgramIsNotBesideIt) {
  for (const auto& [batch, said] :
       {std::pair<std::string, std::string>{"导出成绩表.bat", "没有导出"}, {"成绩统计.bat", "没有统计"}}) {
    const RunResult result = run(batch, 0, false);
    ASSERT_EQ(result.failure, "") << batch;
    EXPECT_EQ(result.out, shown(said + "：这个文件夹中没有 gradebook.exe。请把本文件和 gradebook.exe "
                                       "放在同一个文件夹中。\n按回车键关闭窗口。",
                                kWindows))
        << batch;
    EXPECT_EQ(result.exitStatus, 1) << batch;
  }
}

}  // namespace
