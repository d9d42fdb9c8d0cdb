// The built program ended by real signals while its input is a pipe: in the
// modify dialogue, where the completed pass must be saved, at moments spread
// over a large save, which must run to its end, and just before its wait for
// input begins. Each run is bounded by the runner's time limit, so a program
// that does not end fails instead of hanging the tests.
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "toolkit.h"

namespace {

const std::string kAliceLine = "1001 Alice F 90 85 77 252\n";

// The modify dialogue's question after a completed pass.
std::string more() { return "是否继续修改学生信息?（y-1 / n-0）\n"; }

// (Not under Wine, which ends a Windows program at SIGTERM and SIGHUP itself.)
TEST_IN_MODES(kNativeModes, Interrupt, InTheModifyDialogueSavesTheCompletedPassAndEndsWithTheSignalsStatus) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    // One pass changes the Chinese score; the program then waits for the
    // answer to "more?", and the signal comes.
    const RunResult run = runProgram({.dataFile = kAliceLine,
                                      .input = "3 1001 3 50\n",
                                      .later = LaterInput{.after = shown(more()), .signal = signal}});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 128 + signal) << "ended by signal " << run.signal;
    EXPECT_EQ(run.dataFile, shown("1001 Alice F 50 85 77 212\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
  }
}

// (Not under Wine, which ends a Windows program at SIGTERM itself.)
TEST_IN_MODES(kNativeModes, Interrupt, DuringALargeSaveLetsItFinishAndLeavesNoTemporaryFile) {
  // 300,000 records, the first of which the dialogue changes.
  constexpr int kRecords = 300'000;
  std::vector<std::string> before;
  before.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i)
    before.push_back(dataLine({i, "name" + std::to_string(i), "F", 1, 2, 3, 6}));
  std::vector<std::string> after = before;
  after[0] = dataLine({0, "name0", "F", 99, 2, 3, 104});
  const std::string fileBefore = dataFileOf(before);
  const std::string fileAfter = dataFileOf(after);

  // The signal comes 0 to 512 ms after the answer that starts the save.
  for (const int delay : {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512}) {
    SCOPED_TRACE(delay);
    const RunResult run = runProgram({.dataFile = fileBefore,
                                      .input = "3 0 3 99\n",
                                      .later = LaterInput{.after = shown(more()),
                                                          .input = "0\n",
                                                          .signal = SIGTERM,
                                                          .delay = std::chrono::milliseconds(delay)}});
    ASSERT_EQ(run.failure, "");  // it ended, well within the runner's limit
    EXPECT_EQ(run.exitStatus, 128 + SIGTERM) << "ended by signal " << run.signal;
    // The save ran to its end, whether the signal came before it began
    // (the pass is saved as the run ends), during it or after it.
    EXPECT_TRUE(run.dataFile == fileAfter) << "the data file is neither whole nor new";
    EXPECT_EQ(run.entries, (std::vector<std::string>{"studentInfo.txt", "studentInfo.txt.lock"}));
    EXPECT_EQ(run.err, "");
  }
}

// A signal that lands after the wait for input has looked for one and before
// the wait begins still ends the run. A stand-in for poll (poll_shim.cpp, put
// first with LD_PRELOAD) raises it there, while the input is open and holds
// nothing, so that a wait that missed it would never end.
// (The stand-in is for the program built here.)
TEST_IN_MODES(kNativeModes, Interrupt, ASignalJustBeforeTheWaitForInputStillEndsTheRun) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const RunResult run = runProgram({.dataFile = kAliceLine,
                                      .later = LaterInput{.after = shown("**请输入对应数字(0-5)***")},
                                      .environment = {std::string("LD_PRELOAD=") + GRADEBOOK_POLL_SHIM,
                                                      "GRADEBOOK_POLL_SIGNAL=" + std::to_string(signal)}});
    ASSERT_EQ(run.failure, "");  // it ended, well within the runner's limit
    EXPECT_EQ(run.exitStatus, 128 + signal) << "ended by signal " << run.signal;
    EXPECT_EQ(run.dataFile, shown(kAliceLine));
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
