// Reading the command line by the rules of each system for paths, through a
// process that keeps those rules alone and a disk in memory: which argument
// names the data file, and the folder the run then enters. (The built
// program on real folders: command_line_test.cpp.)
#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/command_line.h"
#include "fake_terminal.h"
#include "memory_disk.h"
#include "records/path_parts.h"
#include "records/process.h"

namespace {

// The rules of Windows' paths (drives, both separators, names equal
// without case, for ASCII here) or of POSIX systems'; none of the
// process's own calls.
class RulesOnlyProcess final : public Process {
 public:
  explicit RulesOnlyProcess(bool windows) : windows_(windows) {}

  int programFile(std::string& /*path*/) override { return ENOENT; }
  int realPath(const std::string& /*path*/, std::string& /*full*/) override { return ENOENT; }
  int enterFolder(const std::string& /*path*/) override { return ENOENT; }
  bool sameFileName(std::string_view a, std::string_view b) const override {
    if (!windows_) return a == b;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
  }
  int lockForLife(const std::string& /*path*/) override { return 0; }
  int lockFileItself(const std::string& /*path*/) override { return EOPNOTSUPP; }
  std::string_view pathSeparators() const override { return windows_ ? "\\/" : "/"; }
  PathParts pathParts(std::string_view path) const override {
    return windows_ ? splitDrivePath(path, pathSeparators()) : splitPath(path, pathSeparators());
  }

 private:
  bool windows_;
};

// A path whose data file is there, as the one argument: by Windows' rules a
// drive without a folder is that drive's current folder, entered for the
// run; on a POSIX system "Z:" is part of the file's name, which is then no
// data file's.
TEST(CommandLineReadTest, ADriveRelativePathRunsInThatDrivesCurrentFolderOnWindowsOnly) {
  const struct {
    std::string_view path;
    bool windows;
    bool runs;
    std::string_view folder;  // entered for the run
  } cases[] = {
      {"Z:studentInfo.txt", true, true, "Z:"},
      {"z:STUDENTINFO.TXT", true, true, "z:"},
      {"Z:.\\studentInfo.txt", true, true, "Z:.\\"},
      {"Z:a\\studentInfo.txt", true, true, "Z:a\\"},
      {"Z:other.txt", true, false, ""},
      {"Z:", true, false, ""},
      {"Z:studentInfo.txt", false, false, ""},
      {"Z:a/studentInfo.txt", false, true, "Z:a/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.windows ? " on Windows" : " on POSIX"));
    MemoryDisk disk;
    disk.setFile(std::string(c.path), "1001 Alice F 90 85 77 252\n");
    FakeTerminal terminal;
    const RulesOnlyProcess process(c.windows);
    const std::vector<std::string> arguments = {std::string(c.path)};
    const CommandLine read = readCommandLine(arguments, terminal, disk, process);
    EXPECT_EQ(read.request, c.runs ? CommandLineRequest::kRun : CommandLineRequest::kRefused);
    EXPECT_EQ(read.argument, c.path);
    EXPECT_EQ(read.folder, c.folder);
  }
}

}  // namespace
