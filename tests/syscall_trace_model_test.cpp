// The model behind the trace tests, on traces written here: what it reads
// from strace's lines, and which crash states it makes of a run.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "syscall_trace.h"

namespace {

using Kind = FolderOp::Kind;

// `text` as strace -xx writes a string: every byte as "\xHH".
std::string hex(const std::string& text) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    // A plain char may be signed, so a byte above 127 could give a negative index below. As an
    // unsigned byte, 'a' (0x61) gives digits 6 and 1, so "\x61".
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
  }
  return out;
}

const std::string kFolder = "/nowhere/folder";

// A descriptor as strace -yy shows it.
std::string fd(int number, const std::string& path) { return std::to_string(number) + "<" + hex(path) + ">"; }

TEST(TraceReading, ASaveBecomesItsOperationsOnTheFolder) {
  const std::string temp = "studentInfo.txt.tmp-abc123";
  const std::string lines[] = {
      "7 openat(-100<" + hex(kFolder) + ">, \"" + hex("/usr/share/locale/x") +
          "\", 0x80000) = " + fd(3, "/usr/share/locale/x"),
      "7 read(3<" + hex("/usr/share/locale/x") + ">, \"" + hex("abc") + "\", 4096) = 3",
      "7 openat(-100<" + hex(kFolder) + ">, \"" + hex("missing") + "\", 0x80000) = -1 ENOENT (No such file)",
      "7 openat(-100<" + hex(kFolder) + ">, \"" + hex(temp) +
          "\", 0x800c2, 0600) = " + fd(4, kFolder + "/" + temp),
      "7 write(" + fd(4, kFolder + "/" + temp) + ", \"" + hex("NEW\n") + "\", 4) = 4",
      "7 fsync(" + fd(4, kFolder + "/" + temp) + ") = 0",
      "7 close(" + fd(4, kFolder + "/" + temp) + ") = 0",
      "7 rename(\"" + hex(temp) + "\", \"" + hex("studentInfo.txt") + "\") = 0",
      "7 openat(-100<" + hex(kFolder) + ">, \"" + hex(".") + "\", 0x90000) = " + fd(4, kFolder),
      "7 fsync(" + fd(4, kFolder) + ") = 0",
      "7 --- SIGWINCH {si_signo=SIGWINCH} ---",
      "7 write(" + fd(1, "pipe:[12]") + ", \"" + hex("ok\n") + "\", 3) = 3",
      "7 read(" + fd(0, "pipe:[11]") + ", \"" + hex("1\n") + "\", 4096) = 2",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // Names map to file numbers and numbers to bytes, so a rename moves a number to another name and
  // leaves the bytes alone.
  const Folder initial{.names = {{"studentInfo.txt", 1}}, .files = {{1, "OLD\n"}}};

  std::string error;
  const FolderTrace trace = readStraceOutput(text, kFolder, initial, error);
  ASSERT_EQ(error, "");
  std::vector<Kind> kinds;
  for (const FolderOp& op : trace.ops) kinds.push_back(op.kind);
  // Thirteen lines give eight operations. The file outside the folder, the failed open, the close,
  // the opening of the folder itself and the signal give none. The four bytes written to the new,
  // empty file give two: it grows, then it is filled. Descriptor 4 is first the temporary file
  // and, once closed, the folder, so its two fsync calls must come out as different kinds.
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::kCreate, Kind::kResize, Kind::kWrite, Kind::kSyncFile,
                                      Kind::kRename, Kind::kSyncFolder, Kind::kOutput, Kind::kInput}));
  EXPECT_EQ(trace.ops[4].name, temp);
  EXPECT_EQ(trace.ops[4].target, "studentInfo.txt");
  EXPECT_EQ(trace.ops[6].bytes, "ok\n");
  // after(n) is the folder once the first n operations are done, so the full count gives the end
  // of the run and 0 the initial folder.
  EXPECT_EQ(trace.after(trace.ops.size()).bytesOf("studentInfo.txt"), "NEW\n");
  EXPECT_EQ(trace.after(0).bytesOf("studentInfo.txt"), "OLD\n");
  // The rename took the temporary name away. No value means no such name, which is not the same as
  // an empty file.
  EXPECT_FALSE(trace.after(trace.ops.size()).bytesOf(temp).has_value());
}

TEST(TraceReading, ALineItCannotFollowIsAnError) {
  const std::string data = kFolder + "/studentInfo.txt";
  // Cases that start with this open make descriptor 4 known, so the line after it is not refused
  // merely for a descriptor never seen opened.
  const std::string open = "7 openat(-100<" + hex(kFolder) + ">, \"" + hex("studentInfo.txt") +
                           "\", 0x80001) = " + fd(4, data) + "\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a write whose bytes strace cut short",
       open + "7 write(" + fd(4, data) + ", \"" + hex("ab") + "\"..., 4) = 4\n"},
      {"a write through a descriptor it did not see opened",
       "7 write(" + fd(5, data) + ", \"" + hex("ab") + "\", 2) = 2\n"},
      {"a call interrupted by another", "7 write(1<pipe:[1]>, \"x\", 1 <unfinished ...>\n"},
      {"a rename out of the folder",
       "7 rename(\"" + hex("studentInfo.txt") + "\", \"" + hex("/elsewhere/x") + "\") = 0\n"},
      {"a fallocate that punches a hole", open + "7 fallocate(" + fd(4, data) + ", 0x3, 0, 2) = 0\n"},
  };
  for (const auto& c : cases) {
    std::string error;
    readStraceOutput(c.text, kFolder, Folder{.names = {{"studentInfo.txt", 1}}, .files = {{1, "abcd"}}},
                     error);
    // Only the presence of a message is checked, not its wording; the case's description tells
    // which one was let through.
    EXPECT_NE(error, "") << c.what;
  }
}

// The data file's bytes in every crash state of `trace` under `model`.
std::set<std::string> dataFiles(const FolderTrace& trace, CrashModel model) {
  std::set<std::string> found;
  forEachCrashState(trace, model, [&](const CrashState& state) {
    // A missing file is shown as "(none)" to keep it apart from an empty one, which is "". States
    // with the same bytes fall together in the set.
    found.insert(state.folder.bytesOf("data").value_or("(none)"));
  });
  return found;
}

TEST(CrashStates, AnUnsyncedReplacementCanLeaveAnEmptyOrZeroedFile) {
  FolderTrace trace{.initial = {.names = {{"data", 1}}, .files = {{1, "OLD"}}}};
  // The new bytes go to file 2 under another name, and the rename then points "data" at it.
  // Nothing is synced.
  trace.ops = {{.kind = Kind::kCreate, .name = "tmp", .file = 2},
               {.kind = Kind::kResize, .file = 2, .size = 3},
               {.kind = Kind::kWrite, .file = 2, .offset = 0, .bytes = "NEW"},
               {.kind = Kind::kRename, .name = "tmp", .target = "data", .file = 2}};
  // "OLD" is the rename not kept, "NEW" everything kept. With the rename kept, losing the new size
  // too leaves "", and keeping the size without the bytes leaves three zeros. The zeros need a
  // counted string, as a literal would end at its first NUL.
  EXPECT_EQ(dataFiles(trace, CrashModel::kLinux),
            (std::set<std::string>{"OLD", "NEW", "", std::string(3, '\0')}));

  // Synced before the rename, and the folder after it: old or new only.
  trace.ops.insert(trace.ops.begin() + 3, {.kind = Kind::kSyncFile, .file = 2});
  trace.ops.push_back({.kind = Kind::kSyncFolder});
  // "OLD" stays possible because crashes before the rename count too; the empty and zeroed files
  // must be gone.
  EXPECT_EQ(dataFiles(trace, CrashModel::kLinux), (std::set<std::string>{"OLD", "NEW"}));
  EXPECT_EQ(dataFiles(trace, CrashModel::kPosix), (std::set<std::string>{"OLD", "NEW"}));
}

TEST(CrashStates, OnlyUnderLinuxDoesAFilesSyncKeepItsNewName) {
  FolderTrace trace;
  // The file's bytes are synced in the last step, so only its name is left in doubt.
  trace.ops = {{.kind = Kind::kCreate, .name = "data", .file = 1},
               {.kind = Kind::kWrite, .file = 1, .offset = 0, .bytes = "x"},
               {.kind = Kind::kSyncFile, .file = 1}};
  // At the end of the run: the name is there under Linux, maybe not under POSIX.
  std::set<std::string> onLinux;
  std::set<std::string> onPosix;
  forEachCrashState(trace, CrashModel::kLinux, [&](const CrashState& state) {
    // Only crashes after all three operations count. At earlier points the file may be missing
    // under either model, which would hide the difference.
    if (state.point == trace.ops.size()) onLinux.insert(state.folder.bytesOf("data").value_or("(none)"));
  });
  forEachCrashState(trace, CrashModel::kPosix, [&](const CrashState& state) {
    if (state.point == trace.ops.size()) onPosix.insert(state.folder.bytesOf("data").value_or("(none)"));
  });
  EXPECT_EQ(onLinux, (std::set<std::string>{"x"}));
  // An empty file is not among the results: where the name survives, the synced byte is there with
  // it.
  EXPECT_EQ(onPosix, (std::set<std::string>{"x", "(none)"}));
}

TEST(CrashStates, AnOtherProgramsChangeIsDurableAtOnce) {
  FolderTrace trace{.initial = {.names = {{"data", 1}}, .files = {{1, "OLD"}}}};
  // No sync follows this change, so a program's own write in its place could still be lost.
  trace.ops = {{.kind = Kind::kExternal, .name = "data", .file = 1, .bytes = "THEIRS"}};
  std::set<std::string> atEnd;
  forEachCrashState(trace, CrashModel::kPosix, [&](const CrashState& state) {
    // Point 1 is just after the only operation; at point 0 the old bytes are still right.
    if (state.point == 1) atEnd.insert(state.folder.bytesOf("data").value_or("(none)"));
  });
  EXPECT_EQ(atEnd, (std::set<std::string>{"THEIRS"}));
}

}  // namespace
