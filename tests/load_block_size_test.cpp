// A load reads the data file a block at a time: what it loads, reports and
// decides must not depend on where the blocks end. Each file here is loaded
// in blocks of every size from the least a load takes (3 bytes) to past its
// own length, over a disk in memory, and must give what a load in the
// program's own block size gives. The same sizes load tricky files both by
// the scanner's fast ways and byte by byte, which must agree.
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

Loaded loadIn(const std::string& file, std::size_t blockSize, ScanPaths paths = ScanPaths::kFast,
              TextEncoding console = TextEncoding::kGbk) {
  MemoryDisk disk;
  disk.setFile(kDataFileName, file);
  EventLog log;
  RecordState state{.consoleEncoding = console, .events = log.sink()};
  Node head{};
  Loaded loaded;
  loaded.opened = readFile(&head, disk, state, blockSize, paths);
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

// Files whose records the fast ways read in place, or leave to the byte by
// byte way, at every place a block can end: within a word, a number, a
// character or a line end, and right after a sign.
TEST(LoadBlockSize, TheFastWaysReadWhatTheByteByByteWayReads) {
  const std::string ann = "20240001 Ann F 90 85 77 252\n";
  const std::string wang = "20240002 王小明 男 101 135 5 241\n";       // UTF-8
  const std::string zhangG = "3 \xD5\xC5\xC8\xFD \xC4\xD0 1 2 3 6\n";  // 张三 男 in GBK
  const std::string smile = "\x94\x39\xFC\x36";                        // U+1F600 in GB18030, four bytes
  const std::string longGb = "4 " + [] {
    std::string name;
    for (int i = 0; i < 45; ++i) name += "\xD5\xC5";  // 张, 90 bytes: cut once it is UTF-8
    return name;
  }() + " M 1 2 3 6\n";
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"usual records, a last line without its line end", ann + wang + ann + "20240003 Li M 1 2 3 6"},
      {"CR LF and lone CRs, blank lines, tabs and other gaps",
       "1 Ann F 1 2 3 6\r\n\r\n2\tBob\tM\t1 \t2  3\v4\f\r\n3 Cy F 1 2 3 6\r4 Di F 1 2 3 6  \r\n"},
      {"numbers: nine and ten digits, out of range, signs, zeros",
       "123456789 A F +1 -2 -0 -1\n2147483647 B F 1 2 3 6\n2147483648 C F 1 2 3 6\n-2147483648 D F 1 2 3 6\n"
       "-2147483649 E F 1 2 3 6\n9999999999 F F 1 2 3 6\n0000000000123 G F 1 2 3 6\n12345678 H F 1 2 3 "
       "99999999\n"
       "- I F 1 2 3 6\n+-5 J F 1 2 3 6\n7-3 K F 1 2 3 6\n8 L F 1 2 3 6-\n9 M F 1 2 3 6x\n"
       "123456789 Nine 1 2 3 4 5\n1234567890 Ten 1 2 3 4 5\n1 N F 1234 12345678 123456789 1234567890\n"},
      {"a record over several lines, one short of fields, stray text",
       "1 Ann\nF 1 2\n3 6\n2 Bob M 1 2\n3 Cy F 1 2 3 6 more\n" + ann},
      {"NUL runs: between records, in a word, after a record, at the end",
       ann + std::string(9, '\0') + "\n" + wang + "5 Ca\0rl F 1 2 3 6\n6 Di F 1 2 3 6\0\n" + ann +
           std::string(5, '\0')},
      {"control bytes in words, Ctrl+Z, words that fit and do not",
       "1 A\x01b F 1 2 3 6\n2 " + std::string(99, 'x') + " M 1 2 3 6\n3 " + std::string(100, 'y') +
           " M 1 2 3 6\n4 Z 12345678901 1 2 3 6\n\x1A\n"},
      {"a UTF-8 byte-order mark; UTF-8 with a GBK word late: a mixed file",
       "\xEF\xBB\xBF" + wang + ann + wang + "5 中中 女 1 2 3 6\n" + zhangG + longGb},
      {"GB18030 with four-byte characters, a long UTF-8 word early",
       "1 " + std::string(60, 'a') + "\xC3\xA9 F 1 2 3 6\n2 a" + smile + smile + " " + smile + " 1 2 3 6\n" +
           zhangG + longGb + "5 " + smile + "\xC4\xD0 " + smile + smile + smile + " 1 2 3 6\n"},
      {"no UTF-8: an overlong form, a surrogate, a cut character",
       wang + "2 \xE0\x80\x80 F 1 2 3 6\n3 \xED\xA0\x80 F 1 2 3 6\n4 \xE4\xB8 F 1 2 3 6\n" + wang},
      {"UTF-8 but for a surrogate pair, which has the form of GB text",
       wang + ann + "2 \xED\xA1\x81\xED\xA1\x81 F 1 2 3 6\n" + wang},
      {"a long UTF-8 word that grows in GB, in a file more GB than UTF-8",
       wang + "2 " +
           [] {
             std::string name;
             for (int i = 0; i < 33; ++i) name += "\xEA\xB0\x80";  // 가, four bytes in GB18030
             return name;
           }() +
           " F 1 2 3 6\n" + zhangG + zhangG + zhangG},
      {"UTF-16", utf16File(false, ann + wang)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const TextEncoding console : {TextEncoding::kGbk, TextEncoding::kUtf8}) {
      SCOPED_TRACE(console == TextEncoding::kGbk ? "GBK console" : "UTF-8 console");
      std::vector<std::size_t> sizes = {kFileBlockSize};
      for (std::size_t size = 3; size <= c.file.size() + 2; ++size) sizes.push_back(size);
      for (const std::size_t size : sizes) {
        SCOPED_TRACE("blocks of " + std::to_string(size));
        const Loaded fast = loadIn(c.file, size, ScanPaths::kFast, console);
        const Loaded byteByByte = loadIn(c.file, size, ScanPaths::kByteByByte, console);
        ASSERT_EQ(byteByByte.opened, 1);
        EXPECT_EQ(fast.records, byteByByte.records);
        EXPECT_EQ(fast.events, byteByByte.events);
        EXPECT_TRUE(fast == byteByByte);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace
