// A replacement of a file (AtomicFile) in each of its states, on a disk in
// memory: what it leaves of the target and of its new file, and that
// `write` and `commit` outside the writing state fail and touch nothing,
// the state included; and on the real disk, a rename the system refuses.
#include "records/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_disk.h"
#include "platform/system.h"
#include "toolkit.h"

namespace {

enum class Reached { kPrepared, kWriting, kCommitted };

TEST(AtomicFileTest, EachStateLeavesTheTargetAndItsNewFileAsSaid) {
  const struct {
    const char* name;
    Reached reached;
    AtomicFile::State state;  // the replacement's state once it got there
    std::string target;       // the target's bytes once the replacement has ended
  } cases[] = {
      {"never opened", Reached::kPrepared, AtomicFile::State::kPrepared, "old"},
      {"abandoned while writing", Reached::kWriting, AtomicFile::State::kWriting, "old"},
      {"committed", Reached::kCommitted, AtomicFile::State::kCommitted, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDisk disk;
    disk.setFile("target", "old");
    {
      AtomicFile replacement(disk, "target", "target");
      if (c.reached != Reached::kPrepared) {
        ASSERT_EQ(replacement.open(), 0);
        ASSERT_EQ(replacement.write("new", 3), 0);
        EXPECT_EQ(disk.names().size(), 2U) << "no new file beside the target";
      }
      if (c.reached == Reached::kCommitted) {
        ASSERT_EQ(replacement.commit(), 0);
      }
      EXPECT_EQ(replacement.state(), c.state);
      if (c.reached != Reached::kWriting) {
        // Outside the writing state: nothing is written, nothing made.
        EXPECT_EQ(replacement.write("more", 4), EBADF);
        EXPECT_EQ(replacement.commit(), EBADF);
        EXPECT_EQ(replacement.failedStep(), FileStep::kWrite);
        EXPECT_EQ(disk.names(), std::vector<std::string>{"target"});
        EXPECT_EQ(replacement.state(), c.state) << "a refused call moves nothing";
      }
    }
    EXPECT_EQ(disk.file("target"), std::optional<std::string>(c.target));
    EXPECT_EQ(disk.names(), std::vector<std::string>{"target"});
    EXPECT_EQ(disk.openFiles(), 0U);
  }
}

#ifndef NDEBUG
// In builds with assertions (the dev and the sanitized tree), a move that
// the states have no arrow for stops the program there: here, opening a
// replacement that is already writing, whose new file is then adopted twice.
TEST(AtomicFileDeathTest, AMoveTheStatesHaveNoArrowForStopsTheProgram) {
  MemoryDisk disk;
  disk.setFile("target", "old");
  AtomicFile replacement(disk, "target", "target");
  ASSERT_EQ(replacement.open(), 0);
  EXPECT_DEATH(replacement.open(), "hasArrow");
}
#endif

// The real disk's own rename over a file mounted where it is (a bind mount,
// as a container shares one file) fails with EBUSY: the target stays whole,
// the new file is gone, and the replacement says that no new file can take
// the target's place, for the save to write it in place.
TEST(AtomicFileTest, ARealRenameOverABindMountedFileFailsAndLeavesTheTargetAndNoNewFile) {
  namespace fs = std::filesystem;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  ScratchDirectory scratch({.enter = false});
  ASSERT_FALSE(scratch.path().empty());
  const fs::path shared = scratch.path() / "shared";
  const fs::path folder = scratch.path() / "folder";
  const fs::path target = folder / "target";
  fs::create_directory(folder);
  ASSERT_TRUE(writeWholeFile(shared, "old"));
  ASSERT_TRUE(writeWholeFile(target, ""));
  const std::string mount = "mount --bind '" + shared.string() + "' '" + target.string() + "'";
  if (std::system((mount + " 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "cannot bind-mount here";
  int opened = -1;
  int error = 0;
  FileStep step = FileStep::kNone;
  AtomicFile::State state = AtomicFile::State::kPrepared;
  bool held = false;
  {
    AtomicFile replacement(systemDisk(), target.string(), target.string());
    opened = replacement.open();
    if (opened == 0) opened = replacement.write("new", 3);
    error = replacement.commit();
    step = replacement.failedStep();
    state = replacement.state();
    held = replacement.targetHeldInPlace();
  }
  const std::vector<std::string> left = directoryEntries(folder);
  const std::string unmount = "umount '" + target.string() + "'";
  EXPECT_EQ(std::system(unmount.c_str()), 0);
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(error, EBUSY);
  EXPECT_EQ(step, FileStep::kReplace);
  EXPECT_EQ(state, AtomicFile::State::kFailed);
  EXPECT_TRUE(held);
  EXPECT_EQ(readWholeFile(shared), "old");
  EXPECT_EQ(left, std::vector<std::string>{"target"}) << "the new file was left";
}

}  // namespace
