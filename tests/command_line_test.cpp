// The program's arguments: its options answer without touching any file,
// the path of a data file runs the menus in that file's folder, and
// anything else is refused with status 2. With no argument the program runs
// its menus in the current folder, as every other end-to-end test shows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "screen_texts.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kAlice = "1001 Alice F 90 85 77 252\n";
const std::string kBob = "1002 Bob M 60 70 80 210\n";
const std::string kAliceRow = "1001|Alice\t|F\t|90\t|85\t|77\t|252\t|\n";

bool windows() { return runMode() == RunMode::kWindows; }

// The usage as the user reads it, in UTF-8 with LF line ends, up to the
// lines that name the guide: the Windows program also takes /?, and its
// console's input ends with Ctrl+Z.
std::string usageHead() {
  std::string usage =
      "用法：gradebook [文件夹/studentInfo.txt]\n"
      "      gradebook --list [--sort=字段] | --report\n"
      "      gradebook --export 文件.csv | --import 文件 [--replace]\n"
      "Usage: gradebook [FOLDER/studentInfo.txt]\n"
      "       gradebook --list [--sort=FIELD] | --report\n"
      "       gradebook --export FILE.csv | --import FILE [--replace]\n"
      "\n"
      "gradebook 用数字菜单管理学生成绩：添加、删除、修改、查询和输出学生信息。\n"
      "记录保存在当前文件夹的 studentInfo.txt 里，每次修改后马上写入。\n"
      "命令后面写上某个文件夹里的 studentInfo.txt（或把它拖到程序上）时，程序就管理那个文件夹里的记录。\n"
      "gradebook keeps students' grades through numbered menus, in studentInfo.txt\n"
      "in the current folder, saved after every change; given a studentInfo.txt\n"
      "(or one dropped on the program), it works in that file's folder.\n"
      "\n"
      "  -h, --help  显示本说明 / show this help\n"
      "  --version   显示版本 / show the version\n"
      "  --list      只输出成绩表，不显示菜单 / print the records' table alone\n"
      "  --sort=FIELD  与 --list 同用，按 id、name、sex、chinese、math、english\n"
      "              或 total 排序，分数和总分从高到低 / with --list: in that\n"
      "              order, scores and the total highest first\n"
      "  --report    全班统计：人数、平均分、最高和最低分、及格人数、分数分布、\n"
      "              总分排名 / the class's figures, bands and ranking by total\n"
      "  --list 和 --report 读取最后保存的记录，不改动任何文件，另一个 gradebook\n"
      "  正在运行时也能用 / both read the records as last saved, change no file,\n"
      "  and work while another gradebook runs\n"
      "  --export 文件.csv\n"
      "              把全部记录导出为 CSV 表格，Excel、WPS 双击即可打开；\n"
      "              文件写成 - 时输出到标准输出 / every record as CSV for a\n"
      "              spreadsheet, - for standard output\n"
      "  --import 文件 [--replace]\n"
      "              导入 CSV 表格或 studentInfo.txt 格式文件中的记录；学号已在\n"
      "              名单中的记录，只在加上 --replace 时被替换 / add the records\n"
      "              of a CSV file or of a file like studentInfo.txt; --replace\n"
      "              overwrites those whose number is taken\n";
  if (windows()) usage += "  /?          同 --help / the same as --help\n";
  usage += "\n";
  usage += windows() ? "结束输入 / to end the input: Ctrl+Z 后按回车 / Ctrl+Z, then Enter\n"
                     : "结束输入 / to end the input: Ctrl+D\n";
  return usage;
}

// The two lines of a refusal of `argument` (UTF-8), as the program shows them.
std::string refusal(std::string_view argument) {
  const std::string named(argument);
  return shown("gradebook: 无法识别的参数“" + named + "” / unknown argument '" + named +
               "'\n请用 gradebook --help 查看用法 / Try 'gradebook --help'\n");
}

// The UTF-8 `name` as the bytes of a file's name that the program under
// test reads as it: in GBK under Wine, which takes the locale's encoding
// for the names of this system's files; as it is for the program built
// here, which takes names as they are.
std::string onDisk(std::string_view name) { return windows() ? typed(name) : std::string(name); }

// `path` (its UTF-8 form) as the program under test names it: the Windows
// program sees this system's root as drive Z:.
std::string systemPath(const fs::path& path) {
  if (!windows()) return path.string();
  std::string named = "Z:" + path.string();
  for (char& c : named) {
    if (c == '/') c = '\\';
  }
  return named;
}

// A data file is there, and input waits, to show that an option reads
// neither: the file stays alone in its folder (not even a lock file is
// made), as it was. `/?` is help on Windows only.
TEST(CommandLine, OptionsAnswerWithoutTouchingAnyFile) {
  const struct {
    std::vector<std::string> arguments;
    bool help;
  } cases[] = {
      {{"--version"}, false},
      {{"--help"}, true},
      {{"-h"}, true},
      {{"/?"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    if (c.arguments.front() == "/?" && !windows()) continue;  // refused below
    const RunResult run =
        runProgram({.dataFile = kAlice, .input = "1 1002 Bob M 60 70 80 0", .arguments = c.arguments});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    if (c.help) {
      // The lines after it name the guide, as the tests below show.
      EXPECT_TRUE(run.out.starts_with(shown(usageHead()))) << run.out;
      EXPECT_NE(run.out.find(shown("使用说明 / guide: "), shown(usageHead()).size()), std::string::npos)
          << run.out;
    } else {
      EXPECT_EQ(run.out, shown("gradebook " GRADEBOOK_VERSION "\n"));
    }
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.dataFile, kAlice);  // as it was: not even rewritten
    EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt"}));
  }
}

// A program copied into a scratch folder, laid out as an install or a
// package lays it out, with the guide's files made where the case says:
// --help names the first of the guides that exists, by its real full path,
// and a plain-text guide beside it (the Windows package's).
TEST(CommandLine, HelpNamesTheGuideWhereThisProgramsPackagePutIt) {
  const std::vector<std::string> command = programCommand(runMode());
  if (command.empty()) GTEST_SKIP() << "this build has no Windows program";
  const std::string html = "使用说明.html";
  const std::string text = "使用说明.txt";
  const std::string installed = "share/doc/gradebook/";
  const struct {
    const char* what;
    std::vector<std::string> files;  // the guide's files, under the prefix
    std::vector<std::string> named;  // the files named, in order
  } cases[] = {
      {"installed", {installed + html}, {installed + html}},
      {"beside the program", {"bin/" + html}, {"bin/" + html}},
      {"the Windows package", {"bin/" + html, "bin/" + text}, {"bin/" + html, "bin/" + text}},
      {"installed first", {"bin/" + html, installed + html}, {installed + html}},
      {"a plain-text guide alone is none", {"bin/" + text}, {}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDirectory scratch({.enter = false});
    ASSERT_FALSE(scratch.path().empty());
    // Deep enough that the program's path takes more than 260 characters,
    // Windows' old limit (MAX_PATH), and more than a first guess of a buffer.
    const fs::path prefix =
        fs::canonical(scratch.path()) / std::string(150, 'p') / std::string(150, 'q') / "P";
    const fs::path program = prefix / "bin" / fs::path(command.back()).filename();
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / installed);
    ASSERT_TRUE(fs::copy_file(command.back(), program));
    for (const std::string& file : c.files) {
      ASSERT_TRUE(writeWholeFile(
          prefix / fs::path(file).parent_path() / onDisk(fs::path(file).filename().string()), "guide\n"));
    }
    RunOptions options{.dataFile = kAlice, .arguments = {"--help"}};
    if (windows()) {
      options.program = command.front();  // Wine, given the copy
      options.arguments.insert(options.arguments.begin(), program.string());
    } else {
      options.program = program;
    }
    const RunResult run = runProgram(options);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    std::string lines;
    if (c.named.empty()) {
      lines = shown("使用说明 / guide: 没有找到 使用说明.html / 使用说明.html was not found\n");
    }
    for (std::size_t at = 0; at < c.named.size(); ++at) {
      // The program built here shows the path's bytes as they are; the
      // Windows one converts it as any text.
      const std::string path = systemPath(prefix / c.named[at]);
      lines += shown(at == 0 ? "使用说明 / guide: " : "纯文本的使用说明 / the guide as plain text: ");
      lines += windows() ? shown(path) : path;
      lines += shown("\n");
    }
    EXPECT_EQ(run.out, shown(usageHead()) + lines);
    EXPECT_EQ(run.err, "");
  }
}

// In this build tree the guide is made beside the program.
// (The Windows program is shown laid out as its package above.)
TEST_IN_MODES(kNativeModes, CommandLine, HelpInTheBuildTreeNamesTheGuideBesideTheProgram) {
  const fs::path guide = fs::path(GRADEBOOK_EXE).parent_path() / "使用说明.html";
  if (!fs::exists(guide)) GTEST_SKIP() << "this build made no " << guide << " (the docs target)";
  const RunResult run = runProgram({.arguments = {"--help"}});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  std::string lines = shown("使用说明 / guide: ") + fs::canonical(guide).string() + "\n";
  const fs::path plain = guide.parent_path() / "使用说明.txt";
  if (fs::exists(plain))
    lines += shown("纯文本的使用说明 / the guide as plain text: ") + fs::canonical(plain).string() + "\n";
  EXPECT_EQ(run.out, shown(usageHead()) + lines);
}

TEST(CommandLine, AnythingElseIsRefusedWithTwoLinesAndStatus2) {
  const struct {
    std::vector<std::string> arguments;
    std::string named;  // the argument the refusal names
  } cases[] = {
      {{"--versions"}, "--versions"},
      {{"-"}, "-"},
      {{""}, ""},
      {{"-?"}, "-?"},
      {{"--help", "--version"}, "--version"},
      {{"--version", "extra"}, "extra"},
      {{"-x", "--help"}, "-x"},
      {{"studentInfo.txt", "--help"}, "--help"},
      {{"studentInfo.txt", "studentInfo.txt"}, "studentInfo.txt"},
      {{"/?"}, "/?"},  // on Windows, help
      // The modes' options: a field that is none, an option of the listing
      // without it or after the report, one too many, and a mode's option
      // after anything else.
      {{"--sort=total"}, "--sort=total"},
      {{"--sort=total", "--list"}, "--sort=total"},
      {{"--list", "--sort=score"}, "--sort=score"},
      {{"--list", "--sort=Total"}, "--sort=Total"},
      {{"--list", "--sort="}, "--sort="},
      {{"--list", "--sort", "total"}, "--sort"},
      {{"--list", "--sort=id", "--sort=name"}, "--sort=name"},
      {{"--list", "--list"}, "--list"},
      {{"--list", "studentInfo.txt"}, "studentInfo.txt"},
      {{"--report", "--sort=total"}, "--sort=total"},
      {{"--report", "--list"}, "--list"},
      {{"studentInfo.txt", "--list"}, "--list"},
      {{"--help", "--report"}, "--report"},
      {{"--replace"}, "--replace"},
      {{"--export", "a.csv", "b.csv"}, "b.csv"},
      {{"--import", "a.csv", "b.csv"}, "b.csv"},
      {{"--import", "--replace", "a.csv", "--replace"}, "--replace"},
      {{"--help", "--export", "a.csv"}, "--export"},
      {{"studentInfo.txt", "--import", "a.csv"}, "--import"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    if (c.named == "/?" && windows()) continue;
    const RunResult run = runProgram({.dataFile = kAlice, .input = "0", .arguments = c.arguments});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, refusal(c.named));
    EXPECT_EQ(run.dataFile, kAlice);  // as it was: not even rewritten
    EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt"}));
  }
}

// `--export` and `--import` without the file they need after them: the
// refusal says so.
TEST(CommandLine, AModeWithoutItsFileIsRefusedForWantOfIt) {
  const std::vector<std::vector<std::string>> cases = {{"--export"}, {"--import"}, {"--import", "--replace"}};
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments.back());
    const RunResult run = runProgram({.dataFile = kAlice, .input = "0", .arguments = arguments});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    const std::string option = arguments.front();
    EXPECT_EQ(run.err,
              shown("gradebook: 参数“" + option + "”后面缺少文件名 / '" + option +
                    "' needs a file name\n请用 gradebook --help 查看用法 / Try 'gradebook --help'\n"));
    EXPECT_EQ(run.dataFile, kAlice);
    EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt"}));
  }
}

// Two folders side by side in a scratch folder: an empty one to start the
// program in, and a class's folder with a Chinese name, made in the user's
// encoding, for the data file a path names.
struct DroppedFileFolders {
  static constexpr const char* kClassFolder = "三年级二班";
  ScratchDirectory scratch{{.enter = false}};
  fs::path start = scratch.path() / "start";
  fs::path folder = scratch.path() / typed(kClassFolder);

  DroppedFileFolders() {
    fs::create_directory(start);
    fs::create_directory(folder);
  }
  /// The absolute path of `below` in the class's folder, in UTF-8 and with
  /// the system's separators, as a user would give it.
  [[nodiscard]] std::string absolutePath(const std::string& below) const {
    const char separator = windows() ? '\\' : '/';
    std::string path =
        systemPath(fs::canonical(scratch.path())) + separator + kClassFolder + separator + below;
    for (char& ch : path) {
      if (ch == '/' && windows()) ch = '\\';
    }
    return path;
  }
};

// What dropping a data file on the program (or "Open with") gives: its path
// as the one argument, the program started elsewhere. Each case starts in
// an empty folder beside the class's folder, whose name is Chinese.
TEST(CommandLine, TheDataFileNamedRunsTheMenusInItsFolder) {
  const struct {
    const char* what;
    std::string fileName;  // the data file's name in the class's folder
    bool absolute;         // the path is absolute, else relative to the start
    bool runs;             // on this system
  } cases[] = {
      {"absolute", "studentInfo.txt", true, true},
      {"relative", "studentInfo.txt", false, true},
      // Windows compares names without case, as its file systems do.
      {"the name in other case", "STUDENTINFO.TXT", true, windows()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DroppedFileFolders folders;
    ASSERT_FALSE(folders.scratch.path().empty());
    const fs::path& start = folders.start;
    const fs::path& folder = folders.folder;
    ASSERT_TRUE(writeWholeFile(folder / c.fileName, typed(kAlice)));
    const char separator = windows() ? '\\' : '/';
    const std::string path = c.absolute ? folders.absolutePath(c.fileName)
                                        : std::string("..") + separator + DroppedFileFolders::kClassFolder +
                                              separator + c.fileName;
    const RunResult run =
        runProgram({.input = "5 1 1 1002 Bob M 60 70 80 0", .directory = start, .arguments = {typed(path)}});
    ASSERT_EQ(run.failure, "");
    if (c.runs) {
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_NE(run.out.find(shown(kAliceRow)), std::string::npos) << run.out;  // its records are listed
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(readWholeFile(folder / c.fileName), shown(kBob + kAlice));  // and saved there
    } else {
      EXPECT_EQ(run.exitStatus, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, refusal(path));
      EXPECT_EQ(readWholeFile(folder / c.fileName), typed(kAlice));
    }
    EXPECT_TRUE(directoryEntries(start).empty());
  }
}

// A class's folder that has no data file yet: the path names the folder to
// run in all the same, and the first save makes the file there.
TEST(CommandLine, ADataFileNotThereYetRunsInItsFolderAndTheSaveMakesIt) {
  for (const bool absolute : {true, false}) {
    SCOPED_TRACE(absolute ? "absolute" : "relative");
    const DroppedFileFolders folders;
    ASSERT_FALSE(folders.scratch.path().empty());
    const char separator = windows() ? '\\' : '/';
    const std::string path = absolute ? folders.absolutePath("studentInfo.txt")
                                      : std::string("..") + separator + DroppedFileFolders::kClassFolder +
                                            separator + "studentInfo.txt";
    const RunResult run = runProgram(
        {.input = "1 1002 Bob M 60 70 80 0", .directory = folders.start, .arguments = {typed(path)}});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, shown(menu() + "请输入新增学生相关信息\n学号:姓名：性别:语文:数学:英语:" + cont()));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readWholeFile(folders.folder / "studentInfo.txt"), shown(kBob));
    EXPECT_EQ(directoryEntries(folders.folder),
              (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
    EXPECT_TRUE(directoryEntries(folders.start).empty());
  }
}

// A link named studentInfo.txt to a file that is not there (a USB stick not
// plugged in) is the folder's data file too: the start names it as such, and
// the run never replaces it.
// (Not for Windows, whose program uses the name as it is.)
TEST_IN_MODES(kNativeModes, CommandLine, ALinkToNothingNamedIsSaidAtTheStartAndNeverReplaced) {
  const DroppedFileFolders folders;
  ASSERT_FALSE(folders.scratch.path().empty());
  const fs::path link = folders.folder / "studentInfo.txt";
  fs::create_symlink("stick/grades.txt", link);
  const std::string path = folders.absolutePath("studentInfo.txt");

  const RunResult run = runProgram(
      {.input = "1 1002 Bob M 60 70 80 0", .directory = folders.start, .arguments = {typed(path)}});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, shown(menu() + "请输入新增学生相关信息\n学号:姓名：性别:语文:数学:英语:" + cont()));
  EXPECT_EQ(run.err,
            shown("studentInfo.txt 是指向 stick/grades.txt "
                  "的链接，但那个文件不存在（例如所在的盘没有接上）。本次运行不会改写它，链接保持原样。\n"
                  "未保存 studentInfo.txt：启动时没能完整读取或备份这个文件，为了不覆盖其中的记录，"
                  "本次运行不会改写它。\n"
                  "本次运行有 1 处修改没有保存到 studentInfo.txt，程序结束后这些修改就丢失了。\n"));
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "stick/grades.txt");
  EXPECT_EQ(directoryEntries(folders.folder), std::vector<std::string>{"studentInfo.txt"});
  EXPECT_TRUE(directoryEntries(folders.start).empty());
}

// A path that names no data file is refused as any unknown argument, and
// nothing is touched: neither the folder it names nor the one started in.
TEST(CommandLine, APathToNoDataFileIsRefused) {
  const struct {
    const char* what;
    std::string below;  // the path below the class's folder
  } cases[] = {
      {"a missing folder", "missing/studentInfo.txt"},
      {"below a file", "other.txt/studentInfo.txt"},
      {"a file of another name", "other.txt"},
      {"a folder of the data file's name", "folder/studentInfo.txt"},
      {"a folder", "folder"},
      {"a path ending in a separator", "studentInfo.txt/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DroppedFileFolders folders;
    ASSERT_FALSE(folders.scratch.path().empty());
    const fs::path& start = folders.start;
    const fs::path& folder = folders.folder;
    fs::create_directories(folder / "folder" / "studentInfo.txt");
    ASSERT_TRUE(writeWholeFile(folder / "studentInfo.txt", typed(kAlice)));
    ASSERT_TRUE(writeWholeFile(folder / "other.txt", typed(kAlice)));
    const std::string path = folders.absolutePath(c.below);
    const RunResult run = runProgram({.input = "5 0", .directory = start, .arguments = {typed(path)}});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, refusal(path));
    EXPECT_EQ(directoryEntries(folder), (std::vector<std::string>{"folder", "other.txt", "studentInfo.txt"}));
    EXPECT_TRUE(directoryEntries(start).empty());
  }
}

// A drive-relative path (drive Z: and no folder) names a file in that
// drive's current folder, which the console keeps for each drive: cmd's
// `cd` sets Z:'s to the class's folder, and the program is then started on
// drive C:, so that Z:'s current folder is not the program's own.
TEST_IN_MODES(only(RunMode::kWindows), CommandLine, ADriveRelativePathRunsInThatDrivesCurrentFolder) {
  const std::vector<std::string> command = programCommand(RunMode::kWindows);
  if (command.empty()) GTEST_SKIP() << "this build has no Windows program";
  const DroppedFileFolders folders;
  ASSERT_FALSE(folders.scratch.path().empty());
  ASSERT_TRUE(writeWholeFile(folders.folder / "studentInfo.txt", typed(kAlice)));
  const std::string line = "cd /d " + folders.absolutePath("") + " & cd /d C:\\ & " +
                           systemPath(fs::canonical(command.back())) + " Z:studentInfo.txt";
  // Wine's cmd, on a busy machine, now and then cannot start the program
  // and says so in words of its own, the program never having run (it
  // writes its menu, or its own line, first): such a run is made again.
  RunResult run;
  for (int attempt = 0; attempt < 3; ++attempt) {
    run = runProgram({.input = "5 1 1 1002 Bob M 60 70 80 0",
                      .directory = folders.start,
                      .arguments = {"cmd", "/c", typed(line)},
                      .program = command.front()});
    if (!run.out.empty() || run.err.starts_with("gradebook:")) break;
  }
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find(shown(kAliceRow)), std::string::npos) << run.out;  // its records are listed
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(folders.folder / "studentInfo.txt"), shown(kBob + kAlice));  // and saved there
  EXPECT_EQ(directoryEntries(folders.folder),
            (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
  EXPECT_TRUE(directoryEntries(folders.start).empty());
}

// An answer that cannot be written is an error, like any failed output.
TEST(CommandLine, AnAnswerThatCannotBeWrittenEndsWithStatus1) {
  const RunResult run = runProgram({.output = OutputTo::kFull, .arguments = {"--version"}});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, shown("gradebook: 无法写入标准输出，程序就此结束。\n"));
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

std::uint32_t littleEndian16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// The bytes of the resource of type `type` and id `id` in the PE file
// `exe` (its first language), found by the resource directory the system
// reads; empty when it has none. Every offset is checked against the file.
std::string peResource(const std::string& exe, std::uint32_t type, std::uint32_t id) {
  const auto fits = [&](std::size_t at, std::size_t size) {
    return at <= exe.size() && size <= exe.size() - at;
  };
  if (!fits(0x3C, 4)) return {};
  const std::size_t pe = littleEndian32(exe, 0x3C);
  if (!fits(pe, 24) || exe.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return {};
  const std::size_t sections = littleEndian16(exe, pe + 6);
  const std::size_t optional = pe + 24;
  const std::size_t optionalSize = littleEndian16(exe, pe + 20);
  // PE32+: the resource table is the third data directory, at 112 + 16.
  if (!fits(optional, 136) || littleEndian16(exe, optional) != 0x20B) return {};
  const std::uint32_t resources = littleEndian32(exe, optional + 128);
  // A virtual address as an offset in the file, by the section holding it.
  const auto offsetOf = [&](std::uint32_t address) -> std::size_t {
    for (std::size_t at = 0; at < sections; ++at) {
      const std::size_t header = optional + optionalSize + 40 * at;
      if (!fits(header, 40)) return 0;
      const std::uint32_t start = littleEndian32(exe, header + 12);
      const std::uint32_t size = std::max(littleEndian32(exe, header + 8), littleEndian32(exe, header + 16));
      if (address >= start && address - start < size)
        return littleEndian32(exe, header + 20) + (address - start);
    }
    return 0;
  };
  const std::size_t root = offsetOf(resources);
  if (root == 0) return {};
  // The entry of `wanted` (any, when none is wanted) in the directory at
  // `directory`: its value, the high bit marking another directory.
  const auto entry = [&](std::size_t directory,
                         std::optional<std::uint32_t> wanted) -> std::optional<std::uint32_t> {
    if (!fits(directory, 16)) return std::nullopt;
    const std::size_t count = littleEndian16(exe, directory + 12) + littleEndian16(exe, directory + 14);
    for (std::size_t at = 0; at < count; ++at) {
      const std::size_t item = directory + 16 + 8 * at;
      if (!fits(item, 8)) return std::nullopt;
      if (!wanted || littleEndian32(exe, item) == *wanted) return littleEndian32(exe, item + 4);
    }
    return std::nullopt;
  };
  constexpr std::uint32_t kDirectory = 0x80000000U;
  const std::optional<std::uint32_t> types = entry(root, type);
  if (!types || (*types & kDirectory) == 0) return {};
  const std::optional<std::uint32_t> names = entry(root + (*types & ~kDirectory), id);
  if (!names || (*names & kDirectory) == 0) return {};
  const std::optional<std::uint32_t> language = entry(root + (*names & ~kDirectory), std::nullopt);
  if (!language || (*language & kDirectory) != 0 || !fits(root + *language, 8)) return {};
  const std::size_t data = offsetOf(littleEndian32(exe, root + *language));
  const std::size_t size = littleEndian32(exe, root + *language + 4);
  if (data == 0 || !fits(data, size)) return {};
  return exe.substr(data, size);
}

// The application manifest, the resource of type RT_MANIFEST (24) and id 1
// that Windows reads as it starts the program: it runs as the user who
// starts it, takes long paths and was made for each Windows from Vista to
// 10/11 (each named by its id).
TEST_IN_MODES(only(RunMode::kWindows), CommandLine, TheWindowsProgramCarriesItsManifest) {
  const std::vector<std::string> command = programCommand(RunMode::kWindows);
  if (command.empty()) GTEST_SKIP() << "this build has no Windows program";
  const std::optional<std::string> exe = readWholeFile(command.back());
  ASSERT_TRUE(exe.has_value());
  std::string manifest = peResource(*exe, 24, 1);
  ASSERT_FALSE(manifest.empty()) << "no manifest resource";
  manifest.erase(manifest.find_last_not_of('\0') + 1);  // the padding
  for (char& c : manifest) {
    if (c == '"') c = '\'';  // either quote
  }
  EXPECT_TRUE(manifest.starts_with("<?xml")) << manifest;
  EXPECT_TRUE(manifest.ends_with("</assembly>")) << manifest;
  const std::string wanted[] = {
      "<requestedExecutionLevel level='asInvoker' uiAccess='false'/>",
      "<longPathAware xmlns='http://schemas.microsoft.com/SMI/2016/WindowsSettings'>true</longPathAware>",
      "<supportedOS Id='{e2011457-1546-43c5-a5fe-008deee3d3f0}'/>",  // Vista
      "<supportedOS Id='{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'/>",  // 7
      "<supportedOS Id='{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}'/>",  // 8
      "<supportedOS Id='{1f676c76-80e1-4239-95bb-83d0f6d0da78}'/>",  // 8.1
      "<supportedOS Id='{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'/>",  // 10 and 11
  };
  for (const std::string& part : wanted) EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

// Explorer shows the file's version and description from its version
// resource: the fixed part holds the version as numbers, the string table
// the names.
TEST_IN_MODES(only(RunMode::kWindows), CommandLine, TheWindowsProgramCarriesTheVersionInItsResource) {
  const std::vector<std::string> command = programCommand(RunMode::kWindows);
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
