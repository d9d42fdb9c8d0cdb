// The packages as a user gets them: what each one holds, the Debian
// package installed into a scratch root and its program run there, and
// lintian's verdict on it; the documents as each package ships them (the
// guide as a web page and as plain text, the README with links to what is
// beside it), and the scripts that write them, on cases of their own. The
// packages are made from this build tree, into a folder of the tests' own,
// by the fixture that CTest runs first.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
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
const fs::path kBuild = GRADEBOOK_BUILD_DIR;
const fs::path kWindowsBuild = GRADEBOOK_WINDOWS_DIR;
const std::string kCmake = GRADEBOOK_CMAKE;
const std::string kCmark = GRADEBOOK_CMARK;
const fs::path kMarkdownText = GRADEBOOK_MARKDOWN_TEXT;
const std::string kGuideName = "使用说明";

// Every directory and file of the install tree, as the packages name them.
const std::set<std::string> kInstallTree = {
    "usr/",
    "usr/bin/",
    "usr/bin/gradebook",
    "usr/share/",
    "usr/share/doc/",
    "usr/share/doc/gradebook/",
    "usr/share/doc/gradebook/README.gz",
    "usr/share/doc/gradebook/changelog.gz",
    "usr/share/doc/gradebook/copyright",
    "usr/share/doc/gradebook/使用说明.html",
    "usr/share/doc/gradebook/使用说明.md.gz",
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

// Runs `command` in a shell and collects what it prints. The shell runs in
// the C.UTF-8 locale whatever the test's, so that tar, dpkg-deb and
// CMake's archive commands list and unpack the packages' UTF-8 file names
// as they are (in the C locale they escape them, or refuse them).
CommandResult shell(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(("export LC_ALL=C.UTF-8; " + command + " 2>&1").c_str(), "r");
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

// `text` as a Windows text: a UTF-8 byte-order mark and CR LF line ends.
std::string asWindowsText(const std::string& text) {
  std::string result = "\xEF\xBB\xBF";
  for (const char c : text) {
    if (c == '\n') result.push_back('\r');
    result.push_back(c);
  }
  return result;
}

// The bytes a gzip file holds, or "" when it is not one.
std::string gunzip(const fs::path& path) {
  const CommandResult result = shell("gzip -dc " + quoted(path));
  return result.status == 0 ? result.output : std::string();
}

struct ScriptResult {
  bool ran = false;
  std::string output;  ///< what the script wrote, or how it failed
};

// Runs one of the build's document makers on `input`, given as the file
// in.md of a scratch folder: the script cmake/NAME.cmake, with the extra -D
// `definitions`, or for "markdown_text" the tool of that name built here.
ScriptResult runScript(const std::string& name, const std::string& input,
                       const std::string& definitions = "") {
  const ScratchDirectory scratch({.enter = false});
  if (scratch.path().empty() || !writeWholeFile(scratch.path() / "in.md", input))
    return {false, "no scratch folder"};
  const CommandResult run =
      name == "markdown_text"
          ? shell(quoted(kMarkdownText) + " " + quoted(scratch.path() / "in.md") + " " +
                  quoted(scratch.path() / "out"))
          : shell("'" + kCmake + "' -DCMARK='" + kCmark + "' -DINPUT=" + quoted(scratch.path() / "in.md") +
                  " -DOUTPUT=" + quoted(scratch.path() / "out") + " " + definitions + " -P " +
                  quoted(kSource / "cmake" / (name + ".cmake")));
  if (run.status != 0) return {false, run.output};
  return {true, readWholeFile(scratch.path() / "out").value_or("")};
}

// The destination of every link and image of a Markdown text, as cmark
// reads them, %XX and entities undone.
std::vector<std::string> linkTargets(const std::string& markdown) {
  const ScratchDirectory scratch({.enter = false});
  if (scratch.path().empty() || !writeWholeFile(scratch.path() / "in.md", markdown))
    return {"(no scratch folder)"};
  const std::string xml = shell("'" + kCmark + "' -t xml " + quoted(scratch.path() / "in.md")).output;
  std::vector<std::string> targets;
  const std::regex element("<(link|image) destination=\"([^\"]*)\"");
  for (std::sregex_iterator at(xml.begin(), xml.end(), element), end; at != end; ++at) {
    std::string target;
    const std::string escaped = (*at)[2];
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] == '%' && i + 2 < escaped.size()) {
        target.push_back(static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        target.push_back(escaped[i]);
      }
    }
    for (std::size_t found = 0; (found = target.find("&amp;")) != std::string::npos;)
      target.replace(found, 5, "&");
    targets.push_back(target);
  }
  return targets;
}

// The text of every code span of a Markdown text that holds a Markdown
// mark, as cmark reads them.
std::vector<std::string> codeSpans(const std::string& markdown) {
  const ScratchDirectory scratch({.enter = false});
  if (scratch.path().empty() || !writeWholeFile(scratch.path() / "in.md", markdown)) return {};
  const std::string xml = shell("'" + kCmark + "' -t xml " + quoted(scratch.path() / "in.md")).output;
  std::vector<std::string> spans;
  const std::regex element("<code xml:space=\"preserve\">([^<]*)</code>");
  for (std::sregex_iterator at(xml.begin(), xml.end(), element), end; at != end; ++at) {
    std::string code = (*at)[1];
    for (const auto& [entity, character] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
      for (std::size_t found = 0; (found = code.find(entity, found)) != std::string::npos;) {
        code.replace(found, std::strlen(entity), character);
        found += std::strlen(character);
      }
    }
    if (code.find("**") != std::string::npos || code.find('`') != std::string::npos ||
        code.find("](") != std::string::npos || code.starts_with("#")) {
      spans.push_back(code);
    }
  }
  return spans;
}

// The targets among `targets` that name no file in `folder`: web and mail
// addresses and links to a heading of the same text name none.
std::vector<std::string> targetsNotIn(const std::vector<std::string>& targets, const fs::path& folder) {
  std::vector<std::string> missing;
  for (const std::string& target : targets) {
    if (std::regex_search(target, std::regex("^[A-Za-z][A-Za-z0-9+.-]*:")) || target.starts_with("#"))
      continue;
    const std::string file = target.substr(0, target.find('#'));
    if (file.find('/') != std::string::npos || !fs::is_regular_file(folder / file)) missing.push_back(target);
  }
  return missing;
}

// The ids of the headings of a Markdown text, as the guide's web page
// gives them.
std::set<std::string> headingIds(const std::string& markdown) {
  const ScriptResult page = runScript("markdown_html", markdown);
  std::set<std::string> ids;
  const std::regex id("<h[1-6] id=\"([^\"]*)\">");
  for (std::sregex_iterator at(page.output.begin(), page.output.end(), id), end; at != end; ++at)
    ids.insert((*at)[1]);
  return ids;
}

std::vector<std::string> linesWithMarks(const std::string& text);

// The user README as a package ships it, `shipped`: the plain text of the
// Markdown the build wrote at `packagedMarkdown`, which is the teachers'
// README (packaging/README.md), not the developers'; every link of it goes
// to a file beside it in `folder`, or to one of its headings, and it links
// to the guide's web page and to the licence, `licence`.
void expectUserReadme(const std::string& shipped, const fs::path& packagedMarkdown, const fs::path& folder,
                      const std::string& licence) {
  const std::string markdown = readWholeFile(packagedMarkdown).value_or("");
  ASSERT_FALSE(markdown.empty()) << packagedMarkdown;
  const std::string source = readWholeFile(kSource / "packaging/README.md").value_or("");
  EXPECT_EQ(markdown.substr(0, markdown.find('\n')), source.substr(0, source.find('\n')));
  const ScriptResult text = runScript("markdown_text", markdown);
  ASSERT_TRUE(text.ran) << text.output;
  EXPECT_EQ(shipped, shipped.starts_with("\xEF\xBB\xBF") ? asWindowsText(text.output) : text.output);
  EXPECT_EQ(linesWithMarks(text.output), std::vector<std::string>{});
  const std::vector<std::string> targets = linkTargets(markdown);
  EXPECT_EQ(targetsNotIn(targets, folder), std::vector<std::string>{});
  const std::set<std::string> ids = headingIds(markdown);
  for (const std::string& target : targets) {
    if (target.starts_with("#")) {
      EXPECT_TRUE(ids.contains(target.substr(1))) << target;
    }
  }
  for (const std::string& wanted : {kGuideName + ".html", licence}) {
    EXPECT_NE(std::find(targets.begin(), targets.end(), wanted), targets.end()) << "no link to " << wanted;
  }
}

// The columns a UTF-8 text takes in a monospaced font: CJK characters and
// fullwidth forms two, the rest one.
std::size_t displayWidth(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const bool wide = (point >= 0x2E80 && point <= 0x9FFF) || (point >= 0xFF00 && point <= 0xFF60) ||
                      (point >= 0x2010 && point <= 0x2027) || point >= 0x20000;
    width += wide ? 2 : 1;
    i += length;
  }
  return width;
}

// The lines of a plain text that are not code: a code line is indented at
// least four columns past the text of the list item it is in.
std::vector<std::string> proseLines(const std::string& text) {
  std::vector<std::string> prose;
  std::vector<std::size_t> itemColumns;
  const std::regex item("^ *(- |[0-9]+[.)] )");
  for (std::string line : linesOf(text)) {
    if (line.ends_with('\r')) line.pop_back();
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    while (!itemColumns.empty() && indent < itemColumns.back()) itemColumns.pop_back();
    if (indent >= (itemColumns.empty() ? 0 : itemColumns.back()) + 4) continue;
    prose.push_back(line);
    std::smatch marker;
    if (std::regex_search(line, marker, item))
      itemColumns.push_back(static_cast<std::size_t>(marker.length(0)));
  }
  return prose;
}

// The lines of a plain text that still hold a Markdown mark outside code.
std::vector<std::string> linesWithMarks(const std::string& text) {
  std::vector<std::string> marked;
  for (const std::string& line : proseLines(text)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (line.find("**") != std::string::npos || line.find('`') != std::string::npos ||
        line.find("](") != std::string::npos || line.compare(start, 1, "#") == 0) {
      marked.push_back(line);
    }
  }
  return marked;
}

// The guide as plain text for Notepad, as the Windows build writes it:
// checked for marks, line ends and the underline of every heading.
void expectGuideForNotepad(const std::string& text) {
  ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF")) << "no byte-order mark";
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
    ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a line end without CR at byte " << at;
  }
  const std::string guide = readWholeFile(kSource / "docs" / (kGuideName + ".md")).value_or("");
  // What the guide quotes as code may hold the marks: the menu's stars.
  std::string unquoted = text;
  for (const std::string& code : codeSpans(guide)) {
    for (std::size_t at = 0; (at = unquoted.find(code, at)) != std::string::npos;)
      unquoted.erase(at, code.size());
  }
  EXPECT_EQ(linesWithMarks(unquoted), std::vector<std::string>{});
  const std::vector<std::string> lines = linesOf(text);
  std::size_t headings = 0;
  for (const std::string& source : linesOf(guide)) {
    std::smatch heading;
    if (!std::regex_match(source, heading, std::regex("(#{1,6}) +(.*?) *#* *"))) continue;
    ++headings;
    std::string words = heading[2];
    for (const char* mark : {"**", "`"}) {
      for (std::size_t at = 0; (at = words.find(mark)) != std::string::npos;)
        words.erase(at, std::strlen(mark));
    }
    const char rule = heading[1].length() <= 2 ? '=' : '-';
    bool found = false;
    for (std::size_t i = 0; i + 1 < lines.size() && !found; ++i) {
      found = lines[i] == words + "\r" && lines[i + 1] == std::string(displayWidth(words), rule) + "\r";
    }
    EXPECT_TRUE(found) << "no heading \"" << words << "\" underlined with " << rule;
  }
  EXPECT_GT(headings, 10U);
}

// A manual page's source with the version and the guide's folder put in,
// as an install into a prefix whose guide is in `docFolder` writes it.
std::string configuredManPage(std::string source, const std::string& docFolder) {
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@PROJECT_VERSION@", kVersion},
                                    {"@GRADEBOOK_DOC_DIR@", docFolder}}) {
    EXPECT_NE(source.find(mark), std::string::npos) << mark;
    for (std::size_t at = 0; (at = source.find(mark)) != std::string::npos;)
      source.replace(at, mark.size(), value);
  }
  return source;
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
  const ScratchDirectory root({.enter = false});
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
  EXPECT_EQ(gunzip(doc / (kGuideName + ".md.gz")), readWholeFile(kSource / "docs" / (kGuideName + ".md")));
  EXPECT_EQ(readWholeFile(doc / "copyright"), readWholeFile(kSource / "packaging/copyright"));
  const std::string changelog = gunzip(doc / "changelog.gz");
  EXPECT_TRUE(changelog.starts_with("gradebook (" + kVersion + ") ")) << changelog;
  EXPECT_EQ(changelog.find('`'), std::string::npos) << changelog;
  const struct {
    const char* page;
    const char* source;
  } pages[] = {{"usr/share/man/man1/gradebook.1.gz", "docs/gradebook.1.in"},
               {"usr/share/man/zh_CN/man1/gradebook.1.gz", "docs/gradebook.zh_CN.1.in"}};
  for (const auto& page : pages) {
    const std::string source =
        configuredManPage(readWholeFile(kSource / page.source).value_or(""), "/usr/share/doc/gradebook");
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
  const ScratchDirectory scratch({.enter = false});
  ASSERT_FALSE(scratch.path().empty());
  const CommandResult unpacked = shell("dpkg-deb -x " + quoted(kDeb) + " " + quoted(scratch.path() / "deb"));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  const CommandResult installed =
      shell(std::string("'") + GRADEBOOK_CMAKE + "' --install " + quoted(GRADEBOOK_BUILD_DIR) + " --prefix " +
            quoted(scratch.path() / "install/usr"));
  ASSERT_EQ(installed.status, 0) << installed.output;
  const std::map<std::string, std::string> deb = filesUnder(scratch.path() / "deb");
  const std::map<std::string, std::string> install = filesUnder(scratch.path() / "install");
  EXPECT_EQ(deb.size(), 8U);  // the program, two manual pages, five documents
  ASSERT_EQ(install.size(), deb.size());
  for (const auto& [path, bytes] : deb) {
    const auto same = install.find(path);
    ASSERT_NE(same, install.end()) << path;
    if (path.find("/man/") == std::string::npos) {
      EXPECT_TRUE(same->second == bytes) << path << " differs";
      continue;
    }
    // The manual pages name the guide's folder of their own install.
    const std::string source =
        path.find("zh_CN") == std::string::npos ? "docs/gradebook.1.in" : "docs/gradebook.zh_CN.1.in";
    const std::string page = readWholeFile(kSource / source).value_or("");
    EXPECT_EQ(gunzip(scratch.path() / "install" / path),
              configuredManPage(page, (scratch.path() / "install/usr/share/doc/gradebook").string()))
        << path;
    EXPECT_EQ(gunzip(scratch.path() / "deb" / path), configuredManPage(page, "/usr/share/doc/gradebook"))
        << path;
  }
}

// The manual pages a build tree makes for `cmake --install` name the
// guide's folder in the tree's own install prefix.
TEST(Package, BuildTreesManualPagesNameItsInstallPrefix) {
  const std::string cache = readWholeFile(kBuild / "CMakeCache.txt").value_or("");
  std::smatch prefix;
  ASSERT_TRUE(std::regex_search(cache, prefix, std::regex("\nCMAKE_INSTALL_PREFIX:PATH=([^\n]*)\n")));
  for (const auto& [page, source] : {std::pair{"man/en/gradebook.1.gz", "docs/gradebook.1.in"},
                                     {"man/zh_CN/gradebook.1.gz", "docs/gradebook.zh_CN.1.in"}}) {
    EXPECT_EQ(gunzip(kBuild / page), configuredManPage(readWholeFile(kSource / source).value_or(""),
                                                       prefix[1].str() + "/share/doc/gradebook"))
        << page;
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

// A batch file of the zip, `shipped`, against its UTF-8 source: GBK, which
// cmd.exe reads in the console of a Chinese Windows, as this program's own
// codec writes the source (not iconv, which the build uses), with CR LF line
// ends; every line before the switch to code page 936 ASCII, so that it
// reads the same in a console of any other code page.
void expectBatchFileForChineseWindows(const std::string& shipped, const std::string& source,
                                      const std::string& name) {
  ASSERT_FALSE(source.empty()) << name;
  EXPECT_EQ(shipped, shown(source, RunMode::kWindows)) << name;
  for (std::size_t at = 0; (at = shipped.find('\n', at)) != std::string::npos; ++at) {
    ASSERT_TRUE(at > 0 && shipped[at - 1] == '\r') << name << ": a line end without CR at byte " << at;
  }
  const std::size_t switched = shipped.find("\r\nchcp 936 >nul 2>&1\r\n");
  ASSERT_NE(switched, std::string::npos) << name;
  EXPECT_TRUE(std::all_of(shipped.begin(), shipped.begin() + static_cast<std::ptrdiff_t>(switched),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      << name;
  EXPECT_TRUE(shipped.starts_with("@echo off\r\n")) << name;
}

// The zip holds the program, the guide as a web page and, for Notepad, as
// plain text, and the packaged README, both texts with a byte-order mark
// and CR LF line ends, and the two batch files for cmd.exe; the Windows
// build tree has the same beside gradebook.exe.
TEST(Package, WindowsZipHoldsTheProgramAndTextsForNotepad) {
  if (!GRADEBOOK_WINDOWS_PACKAGE)
    GTEST_SKIP() << "this build has no Windows program (MinGW-w64 is not installed)";
  const CommandResult listing = shell("'" + kCmake + "' -E tar tf " + quoted(kZip));
  ASSERT_EQ(listing.status, 0) << listing.output;
  const std::string top = "gradebook-" + kVersion + "-win64/";
  const std::vector<std::string> entries = linesOf(listing.output);
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()),
            (std::set<std::string>{top + "gradebook.exe", top + kGuideName + ".txt",
                                   top + kGuideName + ".html", top + "README.txt", top + "LICENSE.txt",
                                   top + "导出成绩表.bat", top + "成绩统计.bat"}));
  const ScratchDirectory unpacked({.enter = false});
  ASSERT_FALSE(unpacked.path().empty());
  const CommandResult extracted =
      shell("cd " + quoted(unpacked.path()) + " && '" + kCmake + "' -E tar xf " + quoted(kZip));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  const fs::path folder = unpacked.path() / top;
  const std::optional<std::string> exe = readWholeFile(folder / "gradebook.exe");
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->starts_with("MZ"));
  const std::string guideText = readWholeFile(folder / (kGuideName + ".txt")).value_or("");
  expectGuideForNotepad(guideText);
  EXPECT_EQ(readWholeFile(folder / (kGuideName + ".html")), readWholeFile(kBuild / (kGuideName + ".html")));
  const std::string readme = readWholeFile(folder / "README.txt").value_or("");
  EXPECT_EQ(readme, asWindowsText(readWholeFile(kWindowsBuild / "packaging/README").value_or("")));
  expectUserReadme(readme, kWindowsBuild / "packaging/README.md", folder, "LICENSE.txt");
  EXPECT_EQ(readWholeFile(folder / "LICENSE.txt"),
            asWindowsText(readWholeFile(kSource / "LICENSE").value_or("(no LICENSE)")));
  for (const std::string& name :
       {kGuideName + ".html", kGuideName + ".txt", std::string("README.txt"), std::string("LICENSE.txt")}) {
    EXPECT_EQ(readWholeFile(kWindowsBuild / name), readWholeFile(folder / name)) << name;
  }
  for (const std::string name : {"导出成绩表.bat", "成绩统计.bat"}) {
    EXPECT_EQ(readWholeFile(kWindowsBuild / name), readWholeFile(folder / name)) << name;
    expectBatchFileForChineseWindows(readWholeFile(folder / name).value_or(""),
                                     readWholeFile(kSource / "packaging" / (name + ".in")).value_or(""),
                                     name);
  }
}

// The README in the .deb and the .tar.gz is the teachers' one, as plain
// text, its links to the guide and the licence beside it.
TEST(Package, DebReadmeIsTheUserReadmeLinkingToFilesBesideIt) {
  const ScratchDirectory root({.enter = false});
  ASSERT_FALSE(root.path().empty());
  const CommandResult unpacked = shell("dpkg-deb -x " + quoted(kDeb) + " " + quoted(root.path()));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  const fs::path doc = root.path() / "usr/share/doc/gradebook";
  expectUserReadme(gunzip(doc / "README.gz"), kBuild / "packaging/README.md", doc, "copyright");
}

// Each package carries the MIT licence, the text of LICENSE: the zip as
// LICENSE.txt (above), the .deb and the .tar.gz in the Debian copyright
// file, where it is the Expat licence (Debian's name for it) of every file.
TEST(Package, DebAndTarCarryTheMitLicence) {
  const std::string licence = readWholeFile(kSource / "LICENSE").value_or("");
  ASSERT_TRUE(licence.starts_with("MIT License\n\nCopyright (c) 2026 the gradebook developers\n\n"))
      << licence;
  const std::string permission = licence.substr(licence.find("Permission is hereby granted"));
  const ScratchDirectory root({.enter = false});
  ASSERT_FALSE(root.path().empty());
  const CommandResult unpacked = shell("dpkg-deb -x " + quoted(kDeb) + " " + quoted(root.path() / "deb") +
                                       " && mkdir " + quoted(root.path() / "tar") + " && tar -xzf " +
                                       quoted(kTar) + " -C " + quoted(root.path() / "tar"));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  const std::string copyright =
      readWholeFile(root.path() / "deb/usr/share/doc/gradebook/copyright").value_or("");
  EXPECT_EQ(readWholeFile(root.path() / "tar" / ("gradebook-" + kVersion + "-Linux") /
                          "usr/share/doc/gradebook/copyright"),
            copyright);
  EXPECT_TRUE(
      copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 the gradebook developers\nLicense: Expat\n"),
            std::string::npos)
      << copyright;
  // The stand-alone paragraph holds the text, each line indented by one
  // space, an empty line written " .".
  const std::size_t paragraph = copyright.find("\n\nLicense: Expat\n");
  ASSERT_NE(paragraph, std::string::npos) << copyright;
  std::string text;
  for (const std::string& line : linesOf(copyright.substr(paragraph + 17))) {
    if (line.empty()) break;
    text += (line == " ." ? "" : line.substr(1)) + "\n";
  }
  EXPECT_EQ(text, permission);
}

// Documents over 4 KB in the doc folder are compressed, except the web
// page and the copyright; every compressed file is as `gzip -9n` makes it:
// best compression, no name and no time stamp in its header.
TEST(Package, DocumentsAreCompressedAsDebianWants) {
  const ScratchDirectory root({.enter = false});
  ASSERT_FALSE(root.path().empty());
  const CommandResult unpacked = shell("dpkg-deb -x " + quoted(kDeb) + " " + quoted(root.path()));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  std::size_t compressed = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root.path() / "usr/share")) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const std::string bytes = readWholeFile(entry.path()).value_or("");
    if (name.ends_with(".gz")) {
      ++compressed;
      ASSERT_GE(bytes.size(), 10U) << name;
      EXPECT_EQ(bytes.substr(0, 3), "\x1f\x8b\x08") << name;
      EXPECT_EQ(bytes[3], '\0') << name << ": the header names the file";
      EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << name << ": the header has a time stamp";
      EXPECT_EQ(bytes[8], '\2') << name << ": not the best compression";
      EXPECT_FALSE(gunzip(entry.path()).empty()) << name;
    } else if (name != kGuideName + ".html" && name != "copyright" && name != "gradebook") {
      EXPECT_LE(bytes.size(), 4096U) << name << " is over 4 KB and not compressed";
    }
  }
  EXPECT_EQ(compressed, 5U);  // two manual pages, the guide, the README, the changelog
}

// The guide's web page, as the .deb ships it and as the build writes it
// beside the program: a whole page in Chinese and UTF-8, and every link to
// a heading finds an id.
TEST(Package, GuideWebPageIsAWholePage) {
  const ScratchDirectory root({.enter = false});
  ASSERT_FALSE(root.path().empty());
  const CommandResult unpacked = shell("dpkg-deb -x " + quoted(kDeb) + " " + quoted(root.path()));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  const std::string page =
      readWholeFile(root.path() / "usr/share/doc/gradebook" / (kGuideName + ".html")).value_or("");
  EXPECT_EQ(readWholeFile(kBuild / (kGuideName + ".html")), page);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"));
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
  const std::smatch title = [&] {
    std::smatch match;
    std::regex_search(page, match, std::regex("<title>([^<]+)</title>"));
    return match;
  }();
  ASSERT_FALSE(title.empty());
  EXPECT_NE(title[1].str().find("gradebook"), std::string::npos);
  // Its body is what cmark makes of the guide, headings given ids, a
  // table of contents put in and links to headings added.
  const std::regex headingLink("<a href=\"#[^\"]*\">([^<]*)</a>");
  const std::string body = std::regex_replace(
      shell("'" + kCmark + "' " + quoted(kSource / "docs" / (kGuideName + ".md"))).output, headingLink, "$1");
  std::string withoutIds = std::regex_replace(page, std::regex("<(h[1-6]) id=\"[^\"]*\">"), "<$1>");
  withoutIds = std::regex_replace(withoutIds, std::regex("<nav class=\"contents\">[^]*?</nav>\n"), "");
  withoutIds = std::regex_replace(withoutIds, headingLink, "$1");
  EXPECT_NE(withoutIds.find("<body>\n" + body + "</body>"), std::string::npos);
  std::set<std::string> ids;
  const std::regex id(" id=\"([^\"]*)\"");
  for (std::sregex_iterator at(page.begin(), page.end(), id), end; at != end; ++at) {
    EXPECT_TRUE(ids.insert((*at)[1]).second) << "two headings with the id " << (*at)[1];
  }
  for (const std::string& target :
       linkTargets(readWholeFile(kSource / "docs" / (kGuideName + ".md")).value_or(""))) {
    if (target.starts_with("#")) {
      EXPECT_TRUE(ids.contains(target.substr(1))) << target;
    }
  }
}

// The guide's web page begins with a table of contents that links to every
// heading below the title, in order, nested by level, and each reference
// to a numbered section ("见 7.5 节", "第 3 节", "9.3、9.6 节") is a link to
// that section's heading. The plain text keeps the references as words.
TEST(Package, GuideWebPageHasContentsAndLinkedReferences) {
  const std::string page = readWholeFile(kBuild / (kGuideName + ".html")).value_or("");
  // The headings: id and words, in order.
  std::vector<std::pair<std::string, std::string>> headings;
  const std::regex heading("<h([1-6]) id=\"([^\"]*)\">([^]*?)</h\\1>");
  for (std::sregex_iterator at(page.begin(), page.end(), heading), end; at != end; ++at)
    headings.emplace_back((*at)[2], (*at)[3]);
  ASSERT_GT(headings.size(), 30U);
  const std::size_t navStart = page.find("<nav class=\"contents\">");
  const std::size_t navEnd = page.find("</nav>");
  ASSERT_NE(navStart, std::string::npos) << "no table of contents";
  ASSERT_NE(navEnd, std::string::npos);
  EXPECT_LT(page.find("<h1"), navStart);
  EXPECT_LT(navEnd, page.find("<h2"));
  const std::string nav = page.substr(navStart, navEnd - navStart);
  std::vector<std::pair<std::string, std::string>> listed;
  const std::regex entry("<li><a href=\"#([^\"]*)\">([^]*?)</a>");
  for (std::sregex_iterator at(nav.begin(), nav.end(), entry), end; at != end; ++at)
    listed.emplace_back((*at)[1], (*at)[2]);
  EXPECT_EQ(listed, std::vector(headings.begin() + 1, headings.end()));
  // Two levels: "2 获取程序" holds "2.1 Windows：压缩包".
  EXPECT_NE(nav.find("获取程序</a>\n<ul>\n<li><a href=\"#21-windows压缩包\">"), std::string::npos) << nav;

  // Outside code, a reference is in a link to its own section.
  std::string text = std::regex_replace(page, std::regex("<(pre|code)[ >][^]*?</\\1>"), "");
  std::map<std::string, std::string> numberOf;
  for (const auto& [id, words] : headings) {
    std::smatch number;
    if (std::regex_search(words, number, std::regex("^([0-9]+(\\.[0-9]+)*) "))) numberOf[id] = number[1];
  }
  std::size_t references = 0;
  const std::regex reference("<a href=\"#([^\"]*)\">(第[ \n])?([0-9]+(\\.[0-9]+)?)([ \n]节)?</a>");
  for (std::sregex_iterator at(text.begin(), text.end(), reference), end; at != end; ++at) {
    ++references;
    EXPECT_EQ(numberOf[(*at)[1]], (*at)[3]) << (*at)[0];
  }
  EXPECT_GT(references, 30U);
  const std::string unlinked = std::regex_replace(text, std::regex("<a [^>]*>[^<]*</a>"), "");
  std::smatch left;
  EXPECT_FALSE(std::regex_search(unlinked, left, std::regex("[0-9]+(\\.[0-9]+)?(、[0-9.]+)*[ \n]节")))
      << "a reference that is no link: " << left[0] << " in\n"
      << unlinked.substr(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, left.position(0) - 200)), 300);

  // The plain text guide has every reference still, as words.
  const ScriptResult plain =
      runScript("markdown_text", readWholeFile(kSource / "docs" / (kGuideName + ".md")).value_or(""));
  ASSERT_TRUE(plain.ran) << plain.output;
  const auto count = [](const std::string& in, const std::regex& pattern) {
    return std::distance(std::sregex_iterator(in.begin(), in.end(), pattern), std::sregex_iterator());
  };
  const std::regex plainReference("[0-9]+(\\.[0-9]+)?[ \n]节");
  const std::regex linkedReference("[0-9][ \n]节</a>");
  EXPECT_EQ(count(plain.output, plainReference), count(text, linkedReference));
}

// Building the program alone builds every document `cmake --install`
// installs: the commands Ninja or make runs for the program, all of them as
// if nothing were built yet, include the ones that write them.
TEST(Package, BuildingTheProgramMakesItsDocuments) {
  std::string listing;
  if (fs::exists(kBuild / "build.ninja")) {
    listing = "ninja -t commands gradebook";
  } else if (fs::exists(kBuild / "Makefile")) {
    listing = "make --dry-run --always-make gradebook";
  } else {
    GTEST_SKIP() << "this build tree is made neither by Ninja nor by make";
  }
  const CommandResult commands = shell("cd " + quoted(kBuild) + " && " + listing);
  ASSERT_EQ(commands.status, 0) << commands.output;
  for (const std::string& file :
       {kGuideName + ".html", "packaging/" + kGuideName + ".md.gz", std::string("packaging/README.gz"),
        std::string("packaging/changelog.gz"), std::string("man/en/gradebook.1.gz"),
        std::string("man/zh_CN/gradebook.1.gz")}) {
    EXPECT_NE(commands.output.find("-DOUTPUT=" + (kBuild / file).string()), std::string::npos) << file;
  }
}

// The plain text for Notepad, on one case of each construct of Markdown.
TEST(Package, MarkdownBecomesPlainText) {
  const struct {
    const char* markdown;
    const char* text;
  } cases[] = {
      {"# Title\n\nSome **bold**, `code` and *emphasis*.\n",
       "=====\nTitle\n=====\n\nSome bold, code and emphasis.\n"},
      {"## 2.1 Windows：压缩包\n\n### 三 `x`\n\n#### 四\n",
       "2.1 Windows：压缩包\n===================\n\n三 x\n----\n\n四\n--\n"},
      {"Setext\n======\n\nline one\nline two  \nhard\n",
       "======\nSetext\n======\n\nline one\nline two\nhard\n"},
      {"- a\n- b\n  - c\n- d\n\nAfter.\n\n1. x\n2. y\n", "- a\n- b\n  - c\n- d\n\nAfter.\n\n1. x\n2. y\n"},
      {"7) seven\n8) eight\n", "7) seven\n8) eight\n"},
      {"显示 `输入无效。`，再问 `x`；“`已有`”\n", "显示 “输入无效。”，再问 x；“已有”\n"},
      {"- a\n\n      code **kept**\n\n- b\n  more\n", "- a\n\n      code **kept**\n\n- b\n  more\n"},
      {"Text:\n\n    **kept** `as is`\n    |a\t|b\t|\n\n```\nfenced # kept\n```\n",
       "Text:\n\n    **kept** `as is`\n    |a\t|b\t|\n\n    fenced # kept\n"},
      {"[guide](docs/a.md), [b.md](b.md), <https://example.org>, [here](#top), ![logo](l.png)\n",
       "guide（docs/a.md）, b.md, https://example.org, here, logo（l.png）\n"},
      {"> quoted\n> more\n\nafter\n", "> quoted\n> more\n\nafter\n"},
      {"a; [b] \\\\ c & d < e \"f\"\n\n---\n\n\\# not a heading\n",
       "a; [b] \\ c & d < e \"f\"\n\n----------\n\n# not a heading\n"},
      {"`a;[b]\\c` `<T>` `\t`\n", "a;[b]\\c <T> “\t”\n"},
  };
  for (const auto& c : cases) {
    const ScriptResult result = runScript("markdown_text", c.markdown);
    ASSERT_TRUE(result.ran) << result.output;
    EXPECT_EQ(result.output, c.text) << c.markdown;
  }
}

// A batch file for cmd.exe, from its UTF-8 source: GBK with CR LF line ends,
// or, where cmd.exe would read the source wrong, no file at all and why.
TEST(Package, BatchFilesAreWrittenInGbkWithCrLf) {
  const std::string head = "@echo off\nsetlocal\nchcp 936 >nul 2>&1\n";
  const struct {
    std::string source;
    std::string refusal;  ///< what the script says when it makes no file
  } cases[] = {
      {head + "echo 已导出“成绩表.csv”\r\nexit /b %s%\n", ""},
      {"@echo off\nrem 成绩\n" + head, "a character that is not ASCII before"},
      {"@echo off\necho 成绩\n", "no line `chcp 936"},
      {head + "echo 😀\n", "iconv could not write it in GBK"},
  };
  for (const auto& c : cases) {
    const ScriptResult result = runScript("windows_batch", c.source, "-DICONV=iconv");
    if (c.refusal.empty()) {
      ASSERT_TRUE(result.ran) << result.output;
      std::string lf = c.source;
      for (std::size_t at = 0; (at = lf.find('\r', at)) != std::string::npos;) lf.erase(at, 1);
      EXPECT_EQ(result.output, shown(lf, RunMode::kWindows)) << c.source;
    } else {
      EXPECT_FALSE(result.ran) << c.source;
      EXPECT_NE(result.output.find(c.refusal), std::string::npos) << result.output;
    }
  }
}

// The packaged README, on cases of each kind of link.
TEST(Package, ReadmeLinksPointAtWhatIsShipped) {
  const struct {
    const char* markdown;
    const char* packaged;
  } cases[] = {
      {"[docs/g.md](docs/g.md)\n", "[g.html](g.html)\n"},
      {"See [the\nguide](docs/g.md#start).\n", "See [the\nguide](g.html#start).\n"},
      {"[dev](docs/dev.md#x) and [`docs/dev.md`](./docs/dev.md)\n",
       "dev（源代码中的 docs/dev.md） and `docs/dev.md`（源代码中）\n"},
      {"`[x](docs/dev.md)` [web](https://example.org) [top](#top) <https://example.org>\n",
       "`[x](docs/dev.md)` [web](https://example.org) [top](#top) <https://example.org>\n"},
      {"- item\n  - [a](RELIABILITY.md): b, [c](docs/g.md)\n",
       "- item\n  - a（源代码中的 RELIABILITY.md）: b, [c](g.html)\n"},
      {"> [dev][d] ![pic](docs/p.png)\n\n[d]: docs/dev.md\n",
       "> dev（源代码中的 docs/dev.md） pic（源代码中的 docs/p.png）\n\n[d]: docs/dev.md\n"},
      {"中文：[说明](docs/g.md)。\n", "中文：[说明](g.html)。\n"},
      {"[a [b] c](x.md) \\[d](docs/g.md)\n", "a [b] c（源代码中的 x.md） \\[d](docs/g.md)\n"},
      {"[a \\[ b](x.md)\n", "a \\[ b（源代码中的 x.md）\n"},
  };
  for (const auto& c : cases) {
    const ScriptResult result = runScript("packaged_readme", c.markdown, "-DSHIPPED=docs/g.md=g.html");
    ASSERT_TRUE(result.ran) << result.output;
    EXPECT_EQ(result.output, c.packaged) << c.markdown;
  }
}

// The web page's head and the ids of its headings, as Markdown viewers
// make them.
TEST(Package, MarkdownBecomesAWebPageWithHeadingIds) {
  const ScriptResult result = runScript("markdown_html",
                                        "# 标题 `<T>` & 1\n\n## 2.1 Windows：压缩包\n\n## A b\n\n## A b\n\n"
                                        "[x](#21-windows压缩包) [y](#a-b-1)\n");
  ASSERT_TRUE(result.ran) << result.output;
  for (const char* part :
       {"<html lang=\"zh-CN\">", "<title>标题 &lt;T> &amp; 1</title>", "<h1 id=\"标题-t--1\">",
        "<h2 id=\"21-windows压缩包\">2.1 Windows：压缩包</h2>", "<h2 id=\"a-b\">A b</h2>",
        "<h2 id=\"a-b-1\">A b</h2>", "<a href=\"#a-b-1\">y</a>"}) {
    EXPECT_NE(result.output.find(part), std::string::npos) << part << "\n" << result.output;
  }
}

}  // namespace
