// The zip's two batch files, 导出成绩表.bat and 成绩统计.bat, run by Wine's
// cmd.exe as a double click runs them: from another folder, in a class's
// folder whose name has hanzi, a space and brackets, beside a stand-in for
// gradebook.exe (stand_in_gradebook.cpp) that logs where it ran and what it
// was given, and fails when told to; and beside the real gradebook.exe of
// this build, with a class's data file. The batch files are those the
// Windows tree writes into the zip. Wine runs in zh_CN.UTF-8: its OEM code page is
// 936, as on a Chinese Windows, and the folder's name on the disk is the
// UTF-8 one the user sees.
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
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

  // Runs `batch` from the class's folder, `program` beside it as
  // gradebook.exe (none when not set), the stand-in ending with `status`.
  RunResult run(const std::string& batch, int status, const std::optional<fs::path>& program = kStandIn) {
    fs::copy_file(kWindowsTree / batch, classFolder_ / batch);
    if (program) fs::copy_file(*program, classFolder_ / "gradebook.exe");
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

// The Windows program of this build.
fs::path realProgram() { return programCommand(kWindows).back(); }

// The Wine prefix the Windows programs run in.
fs::path winePrefix() {
  constexpr std::string_view kName = "WINEPREFIX=";
  for (const std::string& variable : programEnvironment(kWindows))
    if (variable.starts_with(kName)) return variable.substr(kName.size());
  return {};
}

// The spreadsheet of Wine's registry for .csv files: the stand-in, in the
// scratch folder, as `opener.exe`, while the object lives. The tests whose
// batch file opens a table each register it, one at a time (a lock on a
// file in the Wine prefix, held while the object lives), so that no test
// sees another's come and go, nor opens its table with another's.
class CsvOpener {
 public:
  explicit CsvOpener(const fs::path& folder) : log_(folder / "stand-in.log") {
    lock_ =
        ::open((winePrefix() / "gradebook-test-csv-opener.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_ >= 0 && ::flock(lock_, LOCK_EX) != 0) {
      ::close(lock_);
      lock_ = -1;
    }
    if (lock_ < 0) return;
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
    if (lock_ < 0) return;
    reg({"delete", "HKLM\\Software\\Classes\\.csv", "/f"});
    reg({"delete", std::string("HKLM\\Software\\Classes\\") + kProgram, "/f"});
    ::close(lock_);  // and the lock with it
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
  int lock_ = -1;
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

// A class's data file as gradebook.exe writes it on a Chinese Windows: GBK,
// CR LF. A name with a comma, which the table puts between quotes.
std::string classDataFile() {
  return shown("1002 张三 男 88 92 79 259\n1001 叶平 女 90 85 77 252\n1004 O'Neil,Pat M 70 65 60 195\n",
               kWindows);
}

TEST_F(WindowsBatch, ExportWithTheRealProgramWritesTheClassesTableAndSaysSo) {
  const CsvOpener opener(scratch_.path());
  ASSERT_TRUE(opener.registered());
  ASSERT_TRUE(writeWholeFile(classFolder_ / "studentInfo.txt", classDataFile()));
  const RunResult result = run("导出成绩表.bat", 0, realProgram());
  ASSERT_EQ(result.failure, "");
  const std::string folder = windowsPath(classFolder_);
  EXPECT_EQ(result.out, shown("已把 3 条记录导出到 成绩表.csv。\n已把这个文件夹中的成绩导出到 \"" + folder +
                                  "\\成绩表.csv\"，正在打开它。\n",
                              kWindows));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(readWholeFile(classFolder_ / "成绩表.csv"),
            "\xEF\xBB\xBF学号,姓名,性别,语文,数学,英语,总分\r\n1002,张三,男,88,92,79,259\r\n"
            "1001,叶平,女,90,85,77,252\r\n1004,\"O'Neil,Pat\",M,70,65,60,195\r\n");
  EXPECT_EQ(readWholeFile(classFolder_ / "studentInfo.txt"), classDataFile());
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

TEST_F(WindowsBatch, ReportWithTheRealProgramShowsTheClassesFiguresAndHoldsTheWindow) {
  ASSERT_TRUE(writeWholeFile(classFolder_ / "studentInfo.txt", classDataFile()));
  // The report as the program gives it in the class's folder, by itself.
  const RunResult alone =
      runProgram({.mode = kWindows, .directory = classFolder_, .arguments = {"--report"}});
  ASSERT_EQ(alone.failure, "");
  ASSERT_EQ(alone.exitStatus, 0);
  for (const std::string line :
       {"成绩统计：studentInfo.txt，共 3 名学生\n", "  最高分：90，叶平（1001）\n",
        "  及格（180 分及以上，即三科平均 60 分）：3 人\n", "     3   195  1004  O'Neil,Pat\n"})
    ASSERT_NE(alone.out.find(shown(line, kWindows)), std::string::npos) << line;

  const RunResult result = run("成绩统计.bat", 0, realProgram());
  ASSERT_EQ(result.failure, "");
  EXPECT_EQ(result.out,
            alone.out + shown("\n以上是这个文件夹中 studentInfo.txt 里全班成绩的统计。\n按回车键关闭窗口。",
                              kWindows));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(readWholeFile(classFolder_ / "studentInfo.txt"), classDataFile());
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
    const RunResult result = run(batch, 0, std::nullopt);
    ASSERT_EQ(result.failure, "") << batch;
    EXPECT_EQ(result.out, shown(said + "：这个文件夹中没有 gradebook.exe。请把本文件和 gradebook.exe "
                                       "放在同一个文件夹中。\n按回车键关闭窗口。",
                                kWindows))
        << batch;
    EXPECT_EQ(result.exitStatus, 1) << batch;
  }
}

}  // namespace
