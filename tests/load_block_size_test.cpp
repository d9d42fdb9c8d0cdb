// A load reads the data file a block at a time: what it loads, reports and
// decides must not depend on where the blocks end. Each file here is loaded
// in blocks of every size from the least a load takes (3 bytes) to past its
// own length, over a disk in memory, and must give what a load in the
// program's own block size gives.
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_disk.h"
#include "records/data_file.h"
#include "records/record_state.h"
#include "toolkit.h"

namespace {

// What one load gave.
struct Loaded {
  int opened = 0;
  std::vector<std::string> records;
  std::vector<RecordEvent> events;
  TextEncoding encoding = TextEncoding::kUtf8;
  Utf16Order utf16 = Utf16Order::kNone;
  std::string lineEnd;
  bool keepFile = false;
  std::optional<std::uint64_t> hash;

  friend bool operator==(const Loaded&, const Loaded&) = default;
};

Loaded loadIn(const std::string& file, std::size_t blockSize) {
  MemoryDisk disk;
  disk.setFile(kDataFileName, file);
  EventLog log;
  RecordState state{.consoleEncoding = TextEncoding::kGbk, .events = log.sink()};
  Node head{};
  Loaded loaded;
  loaded.opened = readFile(&head, disk, state, blockSize);
  loaded.records = recordLines(head);
  freeRecords(head);
  loaded.events = log.events();
  loaded.encoding = state.encoding;
  loaded.utf16 = state.utf16;
  loaded.lineEnd = std::string(state.utf16LineEnd);
  loaded.keepFile = state.target.keepFile;
  if (state.seen) loaded.hash = state.seen->hash;
  return loaded;
}

TEST(LoadBlockSize, WhatALoadGivesDoesNotDependOnWhereItsBlocksEnd) {
  const std::string ann = "1 Ann F 90 85 77 252";
  const std::string zhangG = "2 \xD5\xC5\xC8\xFD \xC4\xD0 1 2 3 6";  // 张三 男 in GBK
  const std::string longName = "3 " + std::string(120, 'x') + " M 1 2 3 6";
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"whole records, CR LF", ann + "\r\n" + zhangG + "\r\n"},
      {"a UTF-8 byte-order mark, lone CRs", "\xEF\xBB\xBF" + ann + "\r" + zhangG + "\r"},
      {"damage: a bad number, stray text, NULs, a word cut",
       ann + " stray\n1 Bob M x 2 3 6\n" + std::string(5, '\0') + "\n" + longName + "\n" + zhangG},
      {"NULs at the end", ann + "\n" + std::string(7, '\0')},
      {"Ctrl+Z at the end", ann + "\n\x1A\n"},
      {"mixed encodings", ann + "\n" + zhangG + "\n4 中中 女 1 2 3 6\n5 Zoë F 1 2 3 6\n6 李四 男 1 2 3 6\n"},
      {"UTF-16, little-endian", utf16File(false, ann + "\r\n5 Zoë F 1 2 3 6\r\n")},
      {"UTF-16, big-endian, a lone CR at the end", utf16File(true, ann + "\r")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded whole = loadIn(c.file, kFileBlockSize);
    ASSERT_EQ(whole.opened, 1);
    for (std::size_t size = 3; size <= c.file.size() + 2; ++size) {
      SCOPED_TRACE("blocks of " + std::to_string(size));
      const Loaded inBlocks = loadIn(c.file, size);
      EXPECT_EQ(inBlocks.records, whole.records);
      EXPECT_EQ(inBlocks.events, whole.events);
      EXPECT_TRUE(inBlocks == whole);
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
