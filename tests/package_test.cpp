// The packages as a user gets them: what each one holds, the Debian
// package installed into a scratch root and its program run there, and
// lintian's verdict on it. The packages are made from this build tree,
// into a folder of the tests' own, by the fixture that CTest runs first.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "screen_texts.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPackages = GRADEBOOK_PACKAGE_DIR;
const fs::path kSource = GRADEBOOK_SOURCE_DIR;
const std::string kVersion = GRADEBOOK_VERSION;
const fs::path kDeb = kPackages / ("gradebook_" + kVersion + "_amd64.deb");
const fs::path kTar = kPackages / ("gradebook-" + kVersion + "-Linux.tar.gz");
const fs::path kZip = kPackages / ("gradebook-" + kVersion + "-win64.zip");

// Every directory and file of the install tree, as the packages name them.
const std::set<std::string> kInstallTree = {
    "usr/",
    "usr/bin/",
    "usr/bin/gradebook",
    "usr/share/",
    "usr/share/doc/",
    "usr/share/doc/gradebook/",
    "usr/share/doc/gradebook/README.md",
    "usr/share/doc/gradebook/changelog.gz",
    "usr/share/doc/gradebook/copyright",
    "usr/share/doc/gradebook/使用说明.md",
    "usr/share/man/",
    "usr/share/man/man1/",
    "usr/share/man/man1/gradebook.1.gz",
    "usr/share/man/zh_CN/",
    "usr/share/man/zh_CN/man1/",
    "usr/share/man/zh_CN/man1/gradebook.1.gz",
};

struct CommandResult {
  int status = -1;
  std::string output;  ///< standard output and error together
};

// Runs `command` in a shell and collects what it prints.
CommandResult shell(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool haveCommand(const std::string& name) { return shell("command -v " + name).status == 0; }

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A file of the source tree as a Windows text: a UTF-8 byte-order mark and
// CR LF line ends.
std::string asWindowsText(const fs::path& path) {
  const std::optional<std::string> text = readWholeFile(path);
  if (!text) return {};
  std::string result = "\xEF\xBB\xBF";
  for (const char c : *text) {
    if (c == '\n') result.push_back('\r');
    result.push_back(c);
  }
  return result;
}

// Each entry of `dpkg-deb -c`: its mode, owner and path (without "./").
TEST(Package, DebHoldsTheInstallTreeOwnedByRoot) {
  const CommandResult listing = shell("dpkg-deb -c " + quoted(kDeb));
  ASSERT_EQ(listing.status, 0) << listing.output;
  std::set<std::string> paths;
  for (const std::string& line : linesOf(listing.output)) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time >> path;
    ASSERT_TRUE(path.starts_with("./")) << line;
    path.erase(0, 2);
    paths.insert(path);
    EXPECT_EQ(owner, "root/root") << line;
    const std::string wanted =
        path.ends_with("/") ? "drwxr-xr-x" : (path == "usr/bin/gradebook" ? "-rwxr-xr-x" : "-rw-r--r--");
    EXPECT_EQ(mode, wanted) << line;
  }
  EXPECT_EQ(paths, kInstallTree);
}

// The version is the project's, and the libraries it needs were found in
// the program itself.
TEST(Package, DebNamesTheVersionAndTheComputedDependencies) {
  const CommandResult control =
      shell("dpkg-deb -f " + quoted(kDeb) + " Package Version Architecture Depends");
  ASSERT_EQ(control.status, 0) << control.output;
  const std::vector<std::string> lines = linesOf(control.output);
  ASSERT_EQ(lines.size(), 4U) << control.output;
  EXPECT_EQ(lines[0], "Package: gradebook");
  EXPECT_EQ(lines[1], "Version: " + kVersion);
  EXPECT_EQ(lines[2], "Architecture: amd64");
  EXPECT_TRUE(lines[3].starts_with("Depends: ")) << lines[3];
  for (const char* library : {"libc6 (>= ", "libstdc++6 (>= "}) {
    EXPECT_NE(lines[3].find(library), std::string::npos) << lines[3];
  }
}

TEST(Package, TarHoldsTheSameTree) {
  const CommandResult listing = shell("tar -tzf " + quoted(kTar));
  ASSERT_EQ(listing.status, 0) << listing.output;
  const std::string top = "gradebook-" + kVersion + "-Linux/";
  std::set<std::string> paths;
  for (const std::string& line : linesOf(listing.output)) {
    ASSERT_TRUE(line.starts_with(top)) << line;
    paths.insert(line.substr(top.size()));
  }
  EXPECT_EQ(paths, kInstallTree);
}

// Installed as dpkg would unpack it, the program is stripped, runs through
// an add, a listing and the end, and its documents are the sources'.
TEST(Package, InstalledProgramAddsListsAndQuits) {
  const ScratchDirectory root({.enter = false, .captureEvents = false});
  ASSERT_FALSE(root.path().empty());
  const CommandResult unpacked = shell("dpkg-deb -x " + quoted(kDeb) + " " + quoted(root.path()));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  const fs::path program = root.path() / "usr/bin/gradebook";
  const std::optional<std::string> binary = readWholeFile(program);
  ASSERT_TRUE(binary.has_value());
  EXPECT_TRUE(
      binary->starts_with("\x7f"
                          "ELF"));
  EXPECT_EQ(binary->find(std::string(".symtab\0", 8)), std::string::npos) << "not stripped";

  const RunResult run =
      runProgram({.input = "1 1001 Alice F 90 85 77 1 5 0", .mode = RunMode::kUtf8, .program = program});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, menu() + "请输入新增学生相关信息\n学号:姓名：性别:语文:数学:英语:" + cont() + menu() +
                         head() + "1001|Alice\t|F\t|90\t|85\t|77\t|252\t|\n" + rule() + cont());
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.dataFile, "1001 Alice F 90 85 77 252\n");
  const RunResult version = runProgram({.arguments = {"--version"}, .program = program});
  EXPECT_EQ(version.out, "gradebook " + kVersion + "\n");

  const fs::path doc = root.path() / "usr/share/doc/gradebook";
  EXPECT_EQ(readWholeFile(doc / "README.md"), readWholeFile(kSource / "README.md"));
  EXPECT_EQ(readWholeFile(doc / "使用说明.md"), readWholeFile(kSource / "docs/使用说明.md"));
  EXPECT_EQ(readWholeFile(doc / "copyright"), readWholeFile(kSource / "packaging/copyright"));
  const CommandResult changelog = shell("gzip -dc " + quoted(doc / "changelog.gz"));
  EXPECT_TRUE(changelog.output.starts_with("gradebook (" + kVersion + ") ")) << changelog.output;
  const struct {
    const char* page;
    const char* source;
  } pages[] = {{"usr/share/man/man1/gradebook.1.gz", "docs/gradebook.1.in"},
               {"usr/share/man/zh_CN/man1/gradebook.1.gz", "docs/gradebook.zh_CN.1.in"}};
  for (const auto& page : pages) {
    std::string source = readWholeFile(kSource / page.source).value_or("");
    const std::string mark = "@PROJECT_VERSION@";
    ASSERT_NE(source.find(mark), std::string::npos) << page.source;
    for (std::size_t at = 0; (at = source.find(mark)) != std::string::npos;)
      source.replace(at, mark.size(), kVersion);
    EXPECT_EQ(shell("gzip -dc " + quoted(root.path() / page.page)).output, source) << page.page;
  }
}

// The files under `root`, each with its bytes, by their path from `root`.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = readWholeFile(entry.path()).value_or("");
    }
  }
  return files;
}

// Installing from the build tree gives what the package holds, byte for
// byte: the program stripped, the documents compressed alike.
TEST(Package, CmakeInstallGivesTheFilesOfTheDeb) {
  const ScratchDirectory scratch({.enter = false, .captureEvents = false});
  ASSERT_FALSE(scratch.path().empty());
  const CommandResult unpacked = shell("dpkg-deb -x " + quoted(kDeb) + " " + quoted(scratch.path() / "deb"));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  const CommandResult installed =
      shell(std::string("'") + GRADEBOOK_CMAKE + "' --install " + quoted(GRADEBOOK_BUILD_DIR) + " --prefix " +
            quoted(scratch.path() / "install/usr"));
  ASSERT_EQ(installed.status, 0) << installed.output;
  const std::map<std::string, std::string> deb = filesUnder(scratch.path() / "deb");
  const std::map<std::string, std::string> install = filesUnder(scratch.path() / "install");
  EXPECT_EQ(deb.size(), 7U);  // the program, two manual pages, four documents
  ASSERT_EQ(install.size(), deb.size());
  for (const auto& [path, bytes] : deb) {
    const auto same = install.find(path);
    ASSERT_NE(same, install.end()) << path;
    EXPECT_TRUE(same->second == bytes) << path << " differs";
  }
}

// The documents tell users which files to download by name: a new version
// that they do not name yet fails here.
TEST(Package, TheDocumentsNameThisVersionsPackages) {
  for (const char* document : {"README.md", "docs/使用说明.md"}) {
    const std::string text = readWholeFile(kSource / document).value_or("");
    for (const fs::path& package : {kDeb, kTar, kZip}) {
      EXPECT_NE(text.find(package.filename().string()), std::string::npos)
          << document << ": " << package.filename();
    }
  }
}

TEST(Package, LintianFindsNoErrorOrWarning) {
  if (!haveCommand("lintian")) GTEST_SKIP() << "lintian is not installed (Debian: lintian)";
  const CommandResult verdict = shell("lintian --fail-on error,warning " + quoted(kDeb));
  EXPECT_EQ(verdict.status, 0) << verdict.output;
  for (const std::string& line : linesOf(verdict.output)) {
    EXPECT_FALSE(line.starts_with("E:") || line.starts_with("W:")) << line;
  }
}

// The zip holds the program and, for Notepad, the guide and the README
// with a byte-order mark and CR LF line ends.
TEST(Package, WindowsZipHoldsTheProgramAndTextsForNotepad) {
  if (!GRADEBOOK_WINDOWS_PACKAGE)
    GTEST_SKIP() << "this build has no Windows program (MinGW-w64 is not installed)";
  const CommandResult listing = shell(std::string("'") + GRADEBOOK_CMAKE + "' -E tar tf " + quoted(kZip));
  ASSERT_EQ(listing.status, 0) << listing.output;
  const std::string top = "gradebook-" + kVersion + "-win64/";
  const std::vector<std::string> entries = linesOf(listing.output);
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()),
            (std::set<std::string>{top + "gradebook.exe", top + "使用说明.txt", top + "README.txt"}));
  const ScratchDirectory unpacked({.enter = false, .captureEvents = false});
  ASSERT_FALSE(unpacked.path().empty());
  const CommandResult extracted =
      shell("cd " + quoted(unpacked.path()) + " && '" GRADEBOOK_CMAKE "' -E tar xf " + quoted(kZip));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  const fs::path folder = unpacked.path() / top;
  const std::optional<std::string> exe = readWholeFile(folder / "gradebook.exe");
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->starts_with("MZ"));
  EXPECT_EQ(readWholeFile(folder / "使用说明.txt"), asWindowsText(kSource / "docs/使用说明.md"));
  EXPECT_EQ(readWholeFile(folder / "README.txt"), asWindowsText(kSource / "README.md"));
}

}  // namespace
