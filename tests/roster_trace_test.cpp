// The export's durability on the program's own system calls, recorded by
// strace: at every state a crash could leave the folder in, the roster is
// the old one or the new one, never part of either, and the new one once
// the program has said it is written; the data file is never touched.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "syscall_trace.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

TEST(TracedExport, TheRosterIsTheOldOrTheNewAtEveryCrashAndTheNewOnceSaid) {
  if (!tracer().whyNot.empty()) GTEST_SKIP() << tracer().whyNot;
  const ScratchDirectory scratch({.enter = false});
  const ScratchDirectory traces({.enter = false});
  const fs::path dir = fs::canonical(scratch.path());
  const std::string data = "1001 叶平 女 90 85 77 252\n";
  const std::string old = "an old roster\r\n";
  const std::string roster =
      "\xEF\xBB\xBF学号,姓名,性别,语文,数学,英语,总分\r\n1001,叶平,女,90,85,77,252\r\n";
  ASSERT_TRUE(writeWholeFile(dir / "studentInfo.txt", data));
  ASSERT_TRUE(writeWholeFile(dir / "out.csv", old));
  const Folder initial = folderAsItIs(dir.string());
  const fs::path traceFile = traces.path() / "trace";
  const RunResult run = runProgram({.mode = RunMode::kUtf8,
                                    .directory = dir,
                                    .arguments = {"--export", "out.csv"},
                                    .runUnder = {tracer().path, "-f", "-qq", "-X", "raw", "-xx", "-yy", "-s",
                                                 "1048576", "-o", traceFile.string()},
                                    .environment = {"ASAN_OPTIONS=detect_leaks=0"}});
  ASSERT_EQ(run.failure, "");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ASSERT_EQ(readWholeFile(dir / "out.csv"), roster);

  const std::optional<std::string> text = readWholeFile(traceFile);
  ASSERT_TRUE(text);
  std::string error;
  const FolderTrace trace = readStraceOutput(*text, dir.string(), initial, error);
  ASSERT_EQ(error, "");
  std::size_t said = trace.ops.size();
  for (std::size_t i = 0; i < trace.ops.size(); ++i) {
    if (trace.ops[i].kind == FolderOp::Kind::kOutput) {
      said = i;
      break;
    }
  }
  ASSERT_LT(said, trace.ops.size()) << "the count was never said";
  std::size_t states = 0;
  forEachCrashState(trace, CrashModel::kPosix, [&](const CrashState& state) {
    ++states;
    const std::optional<std::string> csv = state.folder.bytesOf("out.csv");
    EXPECT_TRUE(csv == old || csv == roster)
        << "at " << state.point << " (" << state.kept << "): " << csv.value_or("(none)");
    if (state.point > said) {
      EXPECT_EQ(csv, roster) << "at " << state.point << " (" << state.kept << ")";
    }
    EXPECT_EQ(state.folder.bytesOf("studentInfo.txt"), data);
  });
  EXPECT_GT(states, 2u);
}

}  // namespace
