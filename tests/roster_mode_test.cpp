// The roster modes end to end: `--export` and `--import` of the built
// program in fresh folders, with their exact output, the files they leave
// and the data file; beside another running copy; and with LibreOffice, a
// real spreadsheet, reading what the export writes and writing what the
// import reads.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";
constexpr const char* kHeader = "学号,姓名,性别,语文,数学,英语,总分\r\n";
constexpr const char* kMenuPrompt = "**请输入对应数字(0-5)***";
constexpr const char* kContinue = "是否继续操作！！！！(yse:1/no:0)(1/0)";
constexpr const char* kInUse =
    "studentInfo.txt 正被另一个正在运行的 gradebook 使用。请先关闭那一个，再启动本程序。\n";

// A class with a name holding a comma and one a quote, in UTF-8: the data
// file's lines, and the roster's rows.
const std::string kClassLines =
    "1001 叶平 女 90 85 77 252\n"
    "1002 张,三 男 60 70 80 210\n"
    "1003 O\"Neil M 1 2 3 6\n"
    "1004 =SUM(A1) F 0 0 -1 -1\n";
const std::string kClassRows =
    "1001,叶平,女,90,85,77,252\r\n"
    "1002,\"张,三\",男,60,70,80,210\r\n"
    "1003,\"O\"\"Neil\",M,1,2,3,6\r\n"
    "1004,'=SUM(A1),F,0,0,-1,-1\r\n";

std::string roster(const std::string& rows) { return std::string(kMark) + kHeader + rows; }

// A folder for one test, the data file in it as this mode's user has it.
class RosterMode : public ::testing::Test {
 protected:
  const fs::path& dir() const { return scratch_.path(); }
  fs::path data() const { return dir() / "studentInfo.txt"; }
  void writeData(const std::string& utf8Lines) const {
    ASSERT_TRUE(writeWholeFile(data(), typed(utf8Lines)));
  }
  RunResult run(const std::vector<std::string>& arguments) const {
    return runProgram({.directory = dir(), .arguments = arguments});
  }

 private:
  ScratchDirectory scratch_{{.enter = false}};
};

// ---- The export. ----

// Whatever the data file's encoding (GBK in the GBK modes), the roster is
// UTF-8 with its mark, CR LF, quoted, a name that would run as a formula
// guarded; the data file is only read: no lock file is made beside it.
TEST_F(RosterMode, TheExportIsACsvFileForASpreadsheetAndTouchesNothingElse) {
  writeData(kClassLines);
  const RunResult file = run({"--export", "grades.csv"});
  ASSERT_EQ(file.failure, "");
  EXPECT_EQ(file.exitStatus, 0);
  EXPECT_EQ(file.out, shown("已把 4 条记录导出到 grades.csv。\n"));
  EXPECT_EQ(file.err, "");
  EXPECT_EQ(readWholeFile(dir() / "grades.csv"), roster(kClassRows));
  EXPECT_EQ(readWholeFile(data()), typed(kClassLines));
  EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"grades.csv", "studentInfo.txt"}));

  const RunResult out = run({"--export", "-"});
  ASSERT_EQ(out.failure, "");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.out, roster(kClassRows));  // CR LF on Windows too, never CR CR LF
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"grades.csv", "studentInfo.txt"}));
}

// A data file of the other family than the console's (one brought from
// Windows to Linux, or the reverse) gives the same roster: its encoding is
// the file's, not the console's.
TEST_F_IN_MODES(kNativeModes, RosterMode, ADataFileOfTheOtherFamilyGivesTheSameRoster) {
  const std::string other = gbkMode() ? kClassLines : byIconv("GB18030", "UTF-8", kClassLines).value_or("");
  ASSERT_TRUE(writeWholeFile(data(), other));
  const RunResult run1 = run({"--export", "-"});
  ASSERT_EQ(run1.failure, "");
  EXPECT_EQ(run1.exitStatus, 0);
  EXPECT_EQ(run1.out, roster(kClassRows));
  EXPECT_EQ(run1.err, "");
}

// A roster's name in Chinese, as the Windows batch file gives it, typed in
// the user's encoding: the file is made under that name, and named so.
TEST_F(RosterMode, ARosterMayHaveAChineseName) {
  writeData(kClassLines);
  const std::string name = typed("成绩表.csv");
  const RunResult run1 = run({"--export", name});
  ASSERT_EQ(run1.failure, "");
  EXPECT_EQ(run1.exitStatus, 0);
  EXPECT_EQ(run1.out, shown("已把 4 条记录导出到 成绩表.csv。\n"));
  EXPECT_EQ(run1.err, "");
  EXPECT_EQ(readWholeFile(dir() / name), roster(kClassRows));

  fs::remove(data());
  const RunResult run2 = run({"--import", name});
  ASSERT_EQ(run2.failure, "");
  EXPECT_EQ(run2.exitStatus, 0);
  EXPECT_EQ(run2.out, shown("已从 成绩表.csv 导入 4 条记录：新增 4 条，替换 0 条。\n"));
  EXPECT_EQ(readWholeFile(data()), shown(kClassLines));
}

// An old roster is replaced whole, keeping its permissions, through a new
// file renamed over it: no temporary file is left. No data file is a
// roster of its header alone.
TEST_F_IN_MODES(kNativeModes, RosterMode, AnOldRosterIsReplacedWholeAndKeepsItsPermissions) {
  const fs::path old = dir() / "out.csv";
  ASSERT_TRUE(writeWholeFile(old, std::string(100000, 'x')));
  ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
  const RunResult run1 = run({"--export", "out.csv"});
  ASSERT_EQ(run1.failure, "");
  EXPECT_EQ(run1.exitStatus, 0);
  EXPECT_EQ(run1.out, shown("已把 0 条记录导出到 out.csv。\n"));
  EXPECT_EQ(readWholeFile(old), roster(""));
  struct stat info {};
  ASSERT_EQ(::stat(old.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"out.csv"}));
}

// The data file itself (by its name, in any folder) is never written over,
// nor is a roster made from a data file that cannot be read whole.
TEST_F(RosterMode, TheExportRefusesToWriteADataFileOrFromOneItCannotRead) {
  writeData(kClassLines);
  for (const std::string target : {"studentInfo.txt", "./studentInfo.txt"}) {
    const RunResult refused = run({"--export", target});
    ASSERT_EQ(refused.failure, "");
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, shown("不能导出到 " + target +
                                 "：这是存放记录的数据文件的名字。请换一个文件名，例如 成绩表.csv。\n"));
    EXPECT_EQ(readWholeFile(data()), typed(kClassLines));
  }
  fs::remove(data());
  fs::create_directory(data());
  const RunResult unreadable = run({"--export", "out.csv"});
  ASSERT_EQ(unreadable.failure, "");
  EXPECT_EQ(unreadable.exitStatus, 1);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.err,
            shown("studentInfo.txt 是文件夹，不是存放记录的普通文件。本次运行不会读取或改写它。\n"
                  "没有导出：studentInfo.txt 无法完整读取。\n"));
  EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"studentInfo.txt"}));
}

// A roster that cannot be written is said so, with the step and why, and
// nothing is left behind.
TEST_F_IN_MODES(kNativeModes, RosterMode, ARosterThatCannotBeWrittenIsSaidSo) {
  writeData(kClassLines);
  const RunResult run1 = run({"--export", "no-such-folder/out.csv"});
  ASSERT_EQ(run1.failure, "");
  EXPECT_EQ(run1.exitStatus, 1);
  EXPECT_EQ(run1.out, "");
  EXPECT_EQ(run1.err, shown("无法导出到 no-such-folder/out.csv（创建临时文件）：文件或文件夹不存在。\n"));
  EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"studentInfo.txt"}));
}

// A damaged data file is exported as far as it can be read, its damage
// told as a run tells it; but no backup is made: the export writes nothing
// beside the data file.
TEST_F(RosterMode, ADamagedDataFileIsExportedWithoutABackup) {
  writeData("1001 叶平 女 90 85 77 252\nbroken line\n");
  const RunResult run1 = run({"--export", "-"});
  ASSERT_EQ(run1.failure, "");
  EXPECT_EQ(run1.exitStatus, 0);
  EXPECT_EQ(run1.out, roster("1001,叶平,女,90,85,77,252\r\n"));
  EXPECT_EQ(run1.err, shown("studentInfo.txt 第 2 行的记录无法完整读取，已跳过。\n"));
  EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"studentInfo.txt"}));
}

// 10^5 records, every tenth name with a comma and every seventh with a
// quote, exported byte for byte as the roster is built here.
TEST_F(RosterMode, AHundredThousandRecordsAreExportedWhole) {
  std::string lines;
  std::string rows;
  for (int i = 0; i < 100000; ++i) {
    std::string name = "学生" + std::to_string(i);
    std::string cell = name;
    if (i % 10 == 0) {
      name += ",甲";
      cell = "\"" + name + "\"";
    } else if (i % 7 == 0) {
      name += "\"乙";
      cell = "\"学生" + std::to_string(i) + "\"\"乙\"";
    }
    const std::string sex = i % 2 == 0 ? "女" : "男";
    const std::string scores = std::to_string(i % 101) + " " + std::to_string(100 - i % 101) + " 50";
    lines += std::to_string(i) + " " + name + " " + sex + " " + scores + " 150\n";
    rows += std::to_string(i) + "," + cell + "," + sex + "," + std::to_string(i % 101) + "," +
            std::to_string(100 - i % 101) + ",50,150\r\n";
  }
  writeData(lines);
  const RunResult run1 = run({"--export", "out.csv"});
  ASSERT_EQ(run1.failure, "");
  EXPECT_EQ(run1.exitStatus, 0);
  EXPECT_EQ(run1.out, shown("已把 100000 条记录导出到 out.csv。\n"));
  EXPECT_EQ(run1.err, "");
  const std::optional<std::string> csv = readWholeFile(dir() / "out.csv");
  ASSERT_TRUE(csv);
  EXPECT_TRUE(*csv == roster(rows)) << "the roster differs, " << csv->size() << " bytes";
}

// Another copy at work on the data file does not stop an export, which
// reads the file as that copy last saved it.
TEST_F(RosterMode, AnExportBesideARunningCopyGivesTheLastSavedVersion) {
  writeData("1001 叶平 女 90 85 77 252\n");
  LiveProgram first(dir());
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.waitForOutput(kMenuPrompt));
  const RunResult before = run({"--export", "-"});
  ASSERT_EQ(before.failure, "");
  EXPECT_EQ(before.exitStatus, 0);
  EXPECT_EQ(before.out, roster("1001,叶平,女,90,85,77,252\r\n"));
  EXPECT_EQ(before.err, "");

  first.type("1 1002 Bob M 60 70 80 ");
  ASSERT_TRUE(first.waitForOutput(kContinue));  // saved
  const RunResult after = run({"--export", "-"});
  ASSERT_EQ(after.failure, "");
  EXPECT_EQ(after.exitStatus, 0);
  EXPECT_EQ(after.out, roster("1002,Bob,M,60,70,80,210\r\n1001,叶平,女,90,85,77,252\r\n"));
  EXPECT_EQ(after.err, "");

  first.type("0");
  const RunResult end = first.finish();
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_EQ(readWholeFile(data()), shown("1002 Bob M 60 70 80 210\n1001 叶平 女 90 85 77 252\n"));
}

// ---- The import. ----

// A roster's records go first in the list, in the roster's order, in the
// data file's encoding, in one save; the count is said.
TEST_F(RosterMode, AnImportAddsEveryRecordInOneSave) {
  writeData("7 Old F 1 1 1 3\n");
  ASSERT_TRUE(writeWholeFile(dir() / "roster.csv", roster(kClassRows)));
  const RunResult run1 = run({"--import", "roster.csv"});
  ASSERT_EQ(run1.failure, "");
  EXPECT_EQ(run1.exitStatus, 0);
  EXPECT_EQ(run1.out, shown("已从 roster.csv 导入 4 条记录：新增 4 条，替换 0 条。\n"));
  EXPECT_EQ(run1.err, "");
  EXPECT_EQ(readWholeFile(data()),
            shown("1001 叶平 女 90 85 77 252\n1002 张,三 男 60 70 80 210\n1003 O\"Neil M 1 2 3 6\n"
                  "1004 =SUM(A1) F 0 0 -1 -1\n7 Old F 1 1 1 3\n"));
}

// A file in the data file's own format, a list of deleted records say, is
// read as the loader reads one: its totals as they are.
TEST_F(RosterMode, AFileInTheDataFilesOwnFormatIsImported) {
  ASSERT_TRUE(writeWholeFile(dir() / "old.txt", typed("1 叶平 女 1 2 3 99\n")));
  const RunResult run1 = run({"--import", "old.txt"});
  ASSERT_EQ(run1.failure, "");
  EXPECT_EQ(run1.exitStatus, 0);
  EXPECT_EQ(run1.out, shown("已从 old.txt 导入 1 条记录：新增 1 条，替换 0 条。\n"));
  EXPECT_EQ(readWholeFile(data()), shown("1 叶平 女 1 2 3 99\n"));
}

// One bad row, and nothing is added: each fault named with its line.
TEST_F(RosterMode, ARosterWithABadRowAddsNothingAndNamesIt) {
  writeData("7 Old F 1 1 1 3\n");
  ASSERT_TRUE(writeWholeFile(dir() / "r.csv",
                             "id,name,sex,chinese,math,english,total\n"
                             "1,A,F,1,2,3,6\n"
                             "2,B,M,90,九十,80,\n"
                             "3,C,F,1,1,1,4\n"));
  const RunResult run1 = run({"--import", "r.csv"});
  ASSERT_EQ(run1.failure, "");
  EXPECT_EQ(run1.exitStatus, 1);
  EXPECT_EQ(run1.out, "");
  EXPECT_EQ(run1.err, shown("r.csv 第 3 行：数学“九十”不是整数。\n"
                            "r.csv 第 4 行：总分 4 与三科成绩之和 3 不符。\n"
                            "r.csv 中有 2 处问题，没有导入任何记录。\n"));
  EXPECT_EQ(readWholeFile(data()), typed("7 Old F 1 1 1 3\n"));
}

// A number the list has is a clash: named, and nothing added; with
// --replace the records are overwritten where they stand.
TEST_F(RosterMode, AClashAddsNothingUnlessReplaceIsGiven) {
  writeData("1 叶平 女 1 1 1 3\n2 Bob M 2 2 2 6\n");
  ASSERT_TRUE(
      writeWholeFile(dir() / "r.csv", "学号,姓名,性别,语文,数学,英语\n3,Cid,M,3,3,3\n1,叶平,女,9,9,9\n"));
  const RunResult refused = run({"--import", "r.csv"});
  ASSERT_EQ(refused.failure, "");
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, shown("r.csv 第 3 行：学号 1 已在名单中（叶平）。\n"
                               "r.csv 中有 1 个学号已在名单中，没有导入任何记录。"
                               "要用文件中的记录替换名单中的这些记录，请加上 --replace。\n"));
  EXPECT_EQ(readWholeFile(data()), typed("1 叶平 女 1 1 1 3\n2 Bob M 2 2 2 6\n"));

  const RunResult replaced = run({"--import", "r.csv", "--replace"});
  ASSERT_EQ(replaced.failure, "");
  EXPECT_EQ(replaced.exitStatus, 0);
  EXPECT_EQ(replaced.out, shown("已从 r.csv 导入 2 条记录：新增 1 条，替换 1 条。\n"));
  EXPECT_EQ(replaced.err, "");
  EXPECT_EQ(readWholeFile(data()), shown("3 Cid M 3 3 3 9\n1 叶平 女 9 9 9 27\n2 Bob M 2 2 2 6\n"));
}

// The import takes the data file's lock: beside a running copy it is
// refused in one line, and the file is as that copy left it.
TEST_F(RosterMode, AnImportBesideARunningCopyIsRefused) {
  writeData("1 叶平 女 1 1 1 3\n");
  ASSERT_TRUE(writeWholeFile(dir() / "r.csv", "5,E,F,1,1,1\n"));
  LiveProgram first(dir());
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.waitForOutput(kMenuPrompt));
  const RunResult refused = run({"--import", "r.csv"});
  ASSERT_EQ(refused.failure, "");
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, shown(kInUse));
  EXPECT_EQ(readWholeFile(data()), typed("1 叶平 女 1 1 1 3\n"));
  first.type("0");
  EXPECT_EQ(first.finish().exitStatus, 0);
  const RunResult later = run({"--import", "r.csv"});
  EXPECT_EQ(later.exitStatus, 0);
  EXPECT_EQ(readWholeFile(data()), shown("5 E F 1 1 1 3\n1 叶平 女 1 1 1 3\n"));
}

TEST_F(RosterMode, ARosterThatCannotBeReadIsSaidSo) {
  const RunResult run1 = run({"--import", "missing.csv"});
  ASSERT_EQ(run1.failure, "");
  EXPECT_EQ(run1.exitStatus, 1);
  EXPECT_EQ(run1.err, shown("无法读取 missing.csv：文件或文件夹不存在。\n"));
  EXPECT_FALSE(fs::exists(data()));
}

// Records are never added to a data file that cannot be read whole: the
// save would leave out the records it could not read.
TEST_F(RosterMode, AnImportIntoADataFileThatCannotBeReadAddsNothing) {
  ASSERT_TRUE(writeWholeFile(dir() / "roster.csv", roster(kClassRows)));
  fs::create_directory(data());
  const RunResult unreadable = run({"--import", "roster.csv"});
  ASSERT_EQ(unreadable.failure, "");
  EXPECT_EQ(unreadable.exitStatus, 1);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.err,
            shown("studentInfo.txt 是文件夹，不是存放记录的普通文件。本次运行不会读取或改写它。\n"
                  "没有导入任何记录：studentInfo.txt 无法完整读取，为了不丢失其中的记录，没有改动它。\n"));
  EXPECT_TRUE(fs::is_directory(data()));
  EXPECT_TRUE(fs::is_empty(data()));
  EXPECT_EQ(directoryEntries(dir()), (std::vector<std::string>{"roster.csv", "studentInfo.txt"}));
}

// ---- With LibreOffice. ----

// LibreOffice's soffice, when installed; empty otherwise.
std::string soffice() {
  for (const char* path : {"/usr/bin/soffice", "/usr/local/bin/soffice"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

// Runs soffice headless in `folder` with `arguments`, in a profile of its
// own there, so that tests running at once do not share one. True when it
// ended with status 0.
bool runSoffice(const fs::path& folder, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {
      soffice(), "-env:UserInstallation=file://" + (folder / "profile").string(), "--headless"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const pid_t child = startChild({.command = command, .directory = folder});
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// LibreOffice's CSV filter options: the field separator, the text delimiter
// and the character set, by their codes (44 comma, 9 tab; 76 UTF-8, 85 GBK).
std::string csvFilter(int separator, int charset) {
  return "csv:Text - txt - csv (StarCalc):" + std::to_string(separator) + ",34," + std::to_string(charset) +
         ",1";
}

// The export, opened by LibreOffice as UTF-8 CSV, saved as .xlsx, and that
// saved again as CSV: every cell is the export's, byte for byte.
TEST_F_IN_MODES(kNativeModes, RosterMode, LibreOfficeReadsEveryCellOfTheExport) {
  if (soffice().empty()) GTEST_SKIP() << "no LibreOffice to read the roster (Debian: libreoffice-calc-nogui)";
  writeData(kClassLines + "1005 José F 100 100 100 300\n");
  ASSERT_EQ(run({"--export", "out.csv"}).exitStatus, 0);
  ASSERT_TRUE(runSoffice(
      dir(), {"--infilter=CSV:44,34,76,1", "--convert-to", "xlsx", "--outdir", "xlsx", "out.csv"}));
  ASSERT_TRUE(runSoffice(dir(), {"--convert-to", csvFilter(44, 76), "--outdir", "back", "xlsx/out.xlsx"}));
  const std::optional<std::string> back = readWholeFile(dir() / "back" / "out.csv");
  ASSERT_TRUE(back);
  // LibreOffice writes no mark, LF line ends, and quotes every text cell.
  EXPECT_EQ(*back,
            "\"学号\",\"姓名\",\"性别\",\"语文\",\"数学\",\"英语\",\"总分\"\n"
            "1001,\"叶平\",\"女\",90,85,77,252\n"
            "1002,\"张,三\",\"男\",60,70,80,210\n"
            "1003,\"O\"\"Neil\",\"M\",1,2,3,6\n"
            "1004,\"'=SUM(A1)\",\"F\",0,0,-1,-1\n"
            "1005,\"José\",\"F\",100,100,100,300\n");
}

// Rosters as LibreOffice saves them, from a workbook made here: UTF-8 and
// GBK, comma and tab separated; each is imported whole.
TEST_F_IN_MODES(kNativeModes, RosterMode, RostersLibreOfficeSavesAreImported) {
  if (soffice().empty())
    GTEST_SKIP() << "no LibreOffice to save the rosters (Debian: libreoffice-calc-nogui)";
  // The workbook: a roster LibreOffice reads from CSV and saves as .ods.
  ASSERT_TRUE(writeWholeFile(dir() / "class.csv",
                             "学号,姓名,性别,语文,数学,英语\n1001,叶平,女,90,85,77\n"
                             "1002,\"张,三\",男,60,70,80\n1003,\"O\"\"Neil\",M,1,2,3\n"));
  ASSERT_TRUE(runSoffice(dir(), {"--infilter=CSV:44,34,76,1", "--convert-to", "ods", "class.csv"}));
  const struct {
    const char* name;
    int separator;
    int charset;
  } cases[] = {{"utf8-comma", 44, 76}, {"utf8-tab", 9, 76}, {"gbk-comma", 44, 85}, {"gbk-tab", 9, 85}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(runSoffice(
        dir(), {"--convert-to", csvFilter(c.separator, c.charset), "--outdir", c.name, "class.ods"}));
    const fs::path saved = dir() / c.name / "class.csv";
    ASSERT_TRUE(fs::exists(saved));
    fs::remove(data());
    const RunResult imported = run({"--import", saved.string()});
    ASSERT_EQ(imported.failure, "");
    EXPECT_EQ(imported.exitStatus, 0);
    EXPECT_EQ(imported.out, shown("已从 " + saved.string() + " 导入 3 条记录：新增 3 条，替换 0 条。\n"));
    EXPECT_EQ(imported.err, "");
    EXPECT_EQ(readWholeFile(data()),
              shown("1001 叶平 女 90 85 77 252\n1002 张,三 男 60 70 80 210\n1003 O\"Neil M 1 2 3 6\n"));
  }
}

}  // namespace
