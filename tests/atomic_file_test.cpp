// A replacement of a file (AtomicFile) in each of its states, on a disk in
// memory: what it leaves of the target and of its new file, and that
// `write` and `commit` outside the writing state fail and touch nothing,
// the state included.
#include "records/atomic_file.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_disk.h"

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

}  // namespace
