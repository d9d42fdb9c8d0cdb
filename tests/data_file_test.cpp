// Unit tests of the data file: loading (layouts, damaged records, the
// backup), saving (format, permissions, every way a save can fail) and the
// refusal to save over a file that could not be read.

#include "records/data_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/disk.h"
#include "records/error_text.h"
#include "records/node.h"
#include "records/warnings.h"
#include "record_lines.h"
#include "scratch_directory.h"

namespace {

// Appends `count` varied records after `head`. Returns the data file that
// holds exactly them.
std::string appendRecords(Node& head, int count) {
  Node* tail = &head;
  while (tail->next != nullptr) tail = tail->next;
  std::string text;
  for (int i = 0; i < count; ++i) {
    Node* node = new Node{};
    node->id = 100000 + i;
    const std::string name = (i % 2 == 0 ? "学生" : "student") + std::to_string(i);
    name.copy(node->name, kNameCapacity - 1);
    std::string_view(i % 3 == 0 ? "女" : "M").copy(node->sex, kSexCapacity - 1);
    node->chinese = i % 101;
    node->math = -i;
    node->english = i % 7 == 0 ? INT32_MAX : 60;
    node->total = i % 5 == 0 ? INT32_MIN : i;  // not the sum: kept as stored
    tail->next = node;
    tail = node;
    text += recordLine(*node) + "\n";
  }
  return text;
}

void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of the file `path`, or nothing when there is no such file.
std::optional<std::string> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the current directory, sorted.
std::vector<std::string> entries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test runs in a fresh directory of its own, with warnings captured.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    directory_ = scratch_.path();
    // A load in the empty directory also clears any refusal to save left by
    // an earlier test.
    ASSERT_EQ(readFile(&head), 0);
  }

  void TearDown() override { freeRecords(head); }

  static std::vector<std::string>& warnings() { return ScratchDirectory::warnings(); }

  // Runs `body` in a child process and returns its exit status, or -1 when
  // it did not exit normally. The child must end with _exit.
  template <typename Body>
  static int inChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  ScratchDirectory scratch_;  // first made, last removed
  Node head{};
  std::filesystem::path directory_;
};

const std::string ann = "1 Ann F 90 85 77 252";
const std::string bob = "2 Bob M 1 2 3 6";
const std::string cy = "3 Cy M 1 1 1 3";

TEST_F(DataFileTest, MissingFileLoadsNothingAndSaysNothing) {
  EXPECT_EQ(readFile(&head), 0);
  EXPECT_EQ(head.next, nullptr);
  EXPECT_TRUE(warnings().empty());
  EXPECT_TRUE(entries().empty());
}

TEST_F(DataFileTest, EmptyFileLoadsAsAnEmptyList) {
  writeBytes(kDataFileName, "");
  EXPECT_EQ(readFile(&head), 1);
  EXPECT_EQ(head.next, nullptr);
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(entries(), std::vector<std::string>{kDataFileName});
}

TEST_F(DataFileTest, LoadsEveryLayoutOfWhitespaceAlike) {
  const std::string name99(99, 'n');
  const std::string utf8Name99 = std::string(96, 'n') + "中";
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> records;
  } cases[] = {
      {"one line per record", ann + "\n" + bob + "\n", {ann, bob}},
      {"CR LF", ann + "\r\n" + bob + "\r\n", {ann, bob}},
      {"blank lines", "\n\n" + ann + "\n\n\r\n \t \n" + bob + "\n\n", {ann, bob}},
      {"one field per line", "1\nAnn\nF\n90\n85\n77\n252\n2\r\nBob\r\nM\r\n1\r\n2\r\n3\r\n6\r\n", {ann, bob}},
      {"record spread over two lines", "1 Ann F\n90 85 77 252\n" + bob + "\n", {ann, bob}},
      {"two records on one line", ann + " " + bob + "\n", {ann, bob}},
      {"tabs, runs of spaces, no final line end",
       "  1\tAnn  F\t90 85\t\t77 252   \n2 Bob M 1 2 3 6",
       {ann, bob}},
      {"NUL bytes separate fields as whitespace does",
       std::string(1, '\0') + "1 Ann" + std::string(2, '\0') + "F 90 85 77 252\n" + bob +
           std::string(1, '\0'),
       {ann, bob}},
      {"stored total kept", "1 Ann F 1 2 3 100\n", {"1 Ann F 1 2 3 100"}},
      {"32-bit extremes and signs",
       "-2147483648 张三 男 2147483647 -1 +5 -2147483648\n",
       {"-2147483648 张三 男 2147483647 -1 5 -2147483648"}},
      {"fields at full length",
       "1 " + name99 + " abcdefghijk 1 2 3 6\n",
       {"1 " + name99 + " abcdefghijk 1 2 3 6"}},
      {"UTF-8 name at full length", "1 " + utf8Name99 + " 女 1 2 3 6\n", {"1 " + utf8Name99 + " 女 1 2 3 6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    warnings().clear();
    writeBytes(kDataFileName, c.file);
    EXPECT_EQ(readFile(&head), 1);
    EXPECT_EQ(recordLines(head), c.records);
    EXPECT_TRUE(warnings().empty()) << warnings().front();
    EXPECT_EQ(entries(), std::vector<std::string>{kDataFileName}) << "a backup was written";
    freeRecords(head);
  }
}

TEST_F(DataFileTest, LoadThenSaveReproducesTheFile) {
  Node scratch{};
  const std::string text = "-5 张三 男 -1 0 2147483647 -2147483648\n" + appendRecords(scratch, 5000);
  freeRecords(scratch);
  writeBytes(kDataFileName, text);

  ASSERT_EQ(readFile(&head), 1);
  EXPECT_EQ(recordLines(head).size(), 5001U);
  EXPECT_EQ(saveFile(&head), 1);
  EXPECT_EQ(readBytes(kDataFileName), text);
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(entries(), std::vector<std::string>{kDataFileName});
}

TEST_F(DataFileTest, SaveWritesOneCanonicalLinePerRecord) {
  writeBytes(kDataFileName, "1\r\nAnn F\t90 85 77 252\r\n\r\n2 Bob M 1 2 3 6");
  ASSERT_EQ(readFile(&head), 1);
  EXPECT_EQ(saveFile(&head), 1);
  EXPECT_EQ(readBytes(kDataFileName), ann + "\n" + bob + "\n");

  freeRecords(head);
  EXPECT_EQ(saveFile(&head), 1);
  EXPECT_EQ(readBytes(kDataFileName), "");
  EXPECT_TRUE(warnings().empty());
}

TEST_F(DataFileTest, DamagedRecordsAreSkippedAndTheFileBackedUp) {
  const std::string dee = "4 Dee F 2 2 2 6";
  const std::string longLine = "2" + std::string(70 * 1024, ' ') + "Bob M 1 2 3 6";  // over one read block
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> records;
    std::vector<std::string> warnedLines;  // "N" or "N 至 M": one per record skipped or word cut, in order
  } cases[] = {
      {"word where a score belongs", "1 Ann F 90 x 77 252\n" + bob + "\n", {bob}, {"1"}},
      {"word where the number belongs", "Ann 1 F 90 85 77 252\n" + bob + "\n", {bob}, {"1"}},
      {"sign without digits", "1 Ann F 90 -x 77 252\n" + bob + "\n", {bob}, {"1"}},
      {"sign alone", "1 Ann F - 85 77 252\n" + bob + "\n", {bob}, {"1"}},
      {"number above 32 bits", "1 Ann F 2147483648 85 77 252\n" + bob + "\n", {bob}, {"1"}},
      {"number below 32 bits", "-2147483649 Ann F 90 85 77 252\n" + bob + "\n", {bob}, {"1"}},
      {"huge number last on its line", "1 Ann F 90 85 77 99999999999999999999\n" + bob + "\n", {bob}, {"1"}},
      {"file cut off inside its last record", ann + "\n2 Bob M 1 2", {ann}, {"2"}},
      {"file cut off inside a word", ann + "\n2 Bo", {ann}, {"2"}},
      {"last record short, then a line end", ann + "\n2 Bob M 1 2\n", {ann}, {"2"}},
      {"damage in the middle", ann + "\n2 Bob M x 2 3 6\n" + cy + "\n" + dee + "\n", {ann, cy, dee}, {"2"}},
      {"short record before a good one", "1 Ann F 90 85 77\n" + bob + "\n" + cy + "\n", {bob, cy}, {"1"}},
      {"short record in the middle", ann + "\n1 2 3\n" + bob + "\n", {ann, bob}, {"2"}},
      {"damaged record spread over lines", ann + "\n2 Bob\nM x 3 6\n" + cy + "\n", {ann, cy}, {"2", "3"}},
      {"spread over three lines", "1\nAnn\nF x 77 252\n" + bob + "\n", {bob}, {"1 至 2", "3"}},
      {"failure on the line after the record began",
       "1 Ann F 90 85 77\nx y\n" + bob + "\n",
       {bob},
       {"1", "2"}},
      {"short record before a line too long to read again",
       "1 Ann F 90 85 77\n" + longLine + "\n" + cy + "\n",
       {cy},
       {"1 至 2"}},
      {"text after a whole record", ann + " extra\n" + bob + "\n", {ann, bob}, {"1"}},
      {"several damaged records",
       "x\n" + ann + "\n2 Bob M ? 2 3 6\n" + cy + "\nCy\n",
       {ann, cy},
       {"1", "3", "5"}},
      {"CR LF lines", ann + "\r\n\r\n3 Cy M 1 x 1 3\r\n" + bob + "\r\n", {ann, bob}, {"3"}},
      {"nothing readable", "garbage\n", {}, {"1"}},
      {"name one byte too long",
       "1 " + std::string(100, 'n') + " F 1 2 3 6\n" + bob + "\n",
       {"1 " + std::string(99, 'n') + " F 1 2 3 6", bob},
       {"1"}},
      {"name cut before a character",
       ann + "\n2 " + std::string(97, 'n') + "中 M 1 2 3 6\n",
       {ann, "2 " + std::string(97, 'n') + " M 1 2 3 6"},
       {"2"}},
      {"sex too long", ann + "\n2 Bob 男男男男 1 2 3 6\n", {ann, "2 Bob 男男男 1 2 3 6"}, {"2"}},
      {"name cut in a skipped record",
       "1 " + std::string(120, 'n') + " F x 2 3 6\n" + bob + "\n",
       {bob},
       {"1", "1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    warnings().clear();
    std::filesystem::remove(kBackupFileName);
    writeBytes(kDataFileName, c.file);

    EXPECT_EQ(readFile(&head), 1);
    EXPECT_EQ(recordLines(head), c.records);
    ASSERT_EQ(warnings().size(), c.warnedLines.size() + 1);
    for (std::size_t i = 0; i < c.warnedLines.size(); ++i) {
      const std::string where = std::string(kDataFileName) + " 第 " + c.warnedLines[i] + " 行";
      EXPECT_NE(warnings()[i].find(where), std::string::npos) << warnings()[i] << " does not name " << where;
    }
    EXPECT_NE(warnings().back().find(kBackupFileName), std::string::npos) << warnings().back();
    EXPECT_EQ(readBytes(kBackupFileName), c.file);
    EXPECT_EQ(readBytes(kDataFileName), c.file);
    EXPECT_EQ(entries(), (std::vector<std::string>{kDataFileName, kBackupFileName}));
    freeRecords(head);
  }
}

enum class Call { kOpenForRead, kRead, kCreateTemp, kWrite, kSync, kClose, kReplace, kRemove, kCount };

const char* callName(Call call) {
  static const char* const names[] = {"openForRead", "read",    "createTempFor", "write", "sync",
                                      "close",       "replace", "remove",        "?"};
  return names[static_cast<int>(call)];
}

// The system disk, except that the k-th call (from 1) of one kind fails.
class FaultyDisk final : public Disk {
 public:
  FaultyDisk() = default;
  FaultyDisk(Call call, int k, int error) : call_(call), k_(k), error_(error) {}

  int calls(Call call) const { return calls_[static_cast<int>(call)]; }
  bool fired() const { return fired_; }
  /// True when the call that failed closed a file opened for reading, whose
  /// data had all been read: a failure that loses nothing.
  bool firedOnReadClose() const { return firedOnReadClose_; }

  int openForRead(const std::string& path, FileHandle& handle) override {
    if (failNow(Call::kOpenForRead)) return error_;
    const int result = real_.openForRead(path, handle);
    if (result == 0) readHandles_.push_back(handle);
    return result;
  }
  int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) override {
    got = 0;
    return failNow(Call::kRead) ? error_ : real_.read(handle, buffer, capacity, got);
  }
  int createTempFor(const std::string& target, FileHandle& handle, std::string& tempPath) override {
    return failNow(Call::kCreateTemp) ? error_ : real_.createTempFor(target, handle, tempPath);
  }
  int write(FileHandle handle, const char* data, std::size_t size) override {
    if (!failNow(Call::kWrite)) return real_.write(handle, data, size);
    real_.write(handle, data, size / 2);  // the disk filled up part way
    return error_;
  }
  int sync(FileHandle handle) override { return failNow(Call::kSync) ? error_ : real_.sync(handle); }
  int close(FileHandle handle) override {
    const int result = real_.close(handle);  // a failed close still frees the handle
    const auto reading = std::find(readHandles_.begin(), readHandles_.end(), handle);
    const bool wasReading = reading != readHandles_.end();
    if (wasReading) readHandles_.erase(reading);
    if (!failNow(Call::kClose)) return result;
    firedOnReadClose_ = wasReading;
    return error_;
  }
  int replace(const std::string& from, const std::string& to) override {
    return failNow(Call::kReplace) ? error_ : real_.replace(from, to);
  }
  int remove(const std::string& path) override {
    return failNow(Call::kRemove) ? error_ : real_.remove(path);
  }
  std::string_view lineEnd() const override { return lineEnd_; }

  /// Makes the disk's text files end their lines in `lineEnd`.
  void setLineEnd(std::string_view lineEnd) { lineEnd_ = lineEnd; }

 private:
  bool failNow(Call call) {
    const int count = ++calls_[static_cast<int>(call)];
    if (call != call_ || count != k_) return false;
    fired_ = true;
    return true;
  }

  Disk& real_ = systemDisk();
  Call call_ = Call::kCount;
  int k_ = 0;
  int error_ = 0;
  int calls_[static_cast<int>(Call::kCount)] = {};
  bool fired_ = false;
  bool firedOnReadClose_ = false;
  std::vector<FileHandle> readHandles_;
  std::string_view lineEnd_ = "\n";
};

TEST_F(DataFileTest, SavesWithTheSystemsLineEndAndLoadsItBack) {
  const std::string lines = appendRecords(head, 5000);  // several blocks of writes
  FaultyDisk crLfDisk;
  crLfDisk.setLineEnd("\r\n");
  ASSERT_EQ(saveFile(&head, crLfDisk), 1);
  std::string crLf;
  for (const char c : lines) crLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(readBytes(kDataFileName), crLf);

  const std::vector<std::string> before = recordLines(head);
  freeRecords(head);
  ASSERT_EQ(readFile(&head, crLfDisk), 1);
  EXPECT_EQ(recordLines(head), before);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(DataFileTest, EveryFailingStepOfASaveLeavesTheOldFileWhole) {
  const std::string text = appendRecords(head, 6000);  // several blocks of writes
  FaultyDisk counter;
  ASSERT_EQ(saveFile(&head, counter), 1);
  ASSERT_EQ(readBytes(kDataFileName), text);
  ASSERT_GE(counter.calls(Call::kWrite), 2);

  const std::string old = ann + "\n" + bob + "\n";
  int cases = 0;
  for (const bool oldExists : {true, false}) {
    for (const Call call : {Call::kCreateTemp, Call::kWrite, Call::kSync, Call::kClose, Call::kReplace}) {
      for (int k = 1; k <= counter.calls(call); ++k) {
        for (const int error : {ENOSPC, EIO, EACCES}) {
          SCOPED_TRACE(testing::Message() << callName(call) << " #" << k << " fails with "
                                          << describeError(error) << (oldExists ? "" : ", no old file"));
          ++cases;
          if (oldExists) {
            writeBytes(kDataFileName, old);
          } else {
            std::filesystem::remove(kDataFileName);
          }
          warnings().clear();

          FaultyDisk disk(call, k, error);
          EXPECT_EQ(saveFile(&head, disk), 0);
          EXPECT_TRUE(disk.fired());
          ASSERT_EQ(warnings().size(), 1U);
          EXPECT_NE(warnings()[0].find(kDataFileName), std::string::npos) << warnings()[0];
          EXPECT_NE(warnings()[0].find(describeError(error)), std::string::npos) << warnings()[0];
          if (oldExists) {
            EXPECT_EQ(readBytes(kDataFileName), old);
            EXPECT_EQ(entries(), std::vector<std::string>{kDataFileName});
          } else {
            EXPECT_TRUE(entries().empty());
          }
          EXPECT_EQ(recordLines(head).size(), 6000U);
        }
      }
    }
  }

  warnings().clear();
  EXPECT_EQ(saveFile(&head), 1);
  EXPECT_EQ(readBytes(kDataFileName), text);
  EXPECT_EQ(entries(), std::vector<std::string>{kDataFileName});
  EXPECT_TRUE(warnings().empty());
  RecordProperty("cases", cases);
}

// Every call of a load, whole or damaged (which also writes the backup),
// fails in turn. A failure that could hide records from memory, or leave
// the skipped text without a copy, is reported once and stops every save
// until a good load, so the file is never overwritten; the only call that
// may fail unnoticed is the close of a file already read to its end.
TEST_F(DataFileTest, EveryFailingStepOfALoadKeepsTheFileAndSavesNothingOverIt) {
  Node scratch{};
  const std::string whole = appendRecords(scratch, 6000);  // several blocks of reads
  freeRecords(scratch);
  const std::string damaged = "1 Ann F x 85 77 252\n" + whole;  // the first record is skipped
  int cases = 0;
  for (const std::string* file : {&whole, &damaged}) {
    const bool isDamaged = file == &damaged;
    writeBytes(kDataFileName, *file);
    FaultyDisk counter;
    ASSERT_EQ(readFile(&head, counter), 1);
    ASSERT_EQ(recordLines(head).size(), 6000U);
    freeRecords(head);
    ASSERT_GE(counter.calls(Call::kRead), 2);
    std::filesystem::remove(kBackupFileName);

    for (const Call call : {Call::kOpenForRead, Call::kRead, Call::kClose, Call::kCreateTemp, Call::kWrite,
                            Call::kSync, Call::kReplace}) {
      for (int k = 1; k <= counter.calls(call); ++k) {
        for (const int error : {EIO, EACCES, ENOSPC}) {
          SCOPED_TRACE(testing::Message() << (isDamaged ? "damaged file: " : "whole file: ") << callName(call)
                                          << " #" << k << " fails with " << describeError(error));
          ++cases;
          writeBytes(kDataFileName, *file);
          std::filesystem::remove(kBackupFileName);
          warnings().clear();

          FaultyDisk disk(call, k, error);
          readFile(&head, disk);
          ASSERT_TRUE(disk.fired());
          const std::vector<std::string> got = warnings();
          const std::size_t skipWarnings = isDamaged && head.next != nullptr ? 1 : 0;
          std::vector<std::string> failures;
          for (const std::string& w : got) {
            if (w.find(describeError(error)) != std::string::npos) failures.push_back(w);
          }
          EXPECT_EQ(readBytes(kDataFileName), *file);
          const std::vector<std::string> records = recordLines(head);
          freeRecords(head);
          appendRecords(head, 2);  // a change made after the load
          warnings().clear();

          if (disk.firedOnReadClose()) {
            // Nothing was lost: the load is whole and saving works.
            EXPECT_TRUE(failures.empty()) << failures.front();
            EXPECT_EQ(records.size(), 6000U);
            EXPECT_EQ(saveFile(&head), 1);
          } else {
            ASSERT_EQ(failures.size(), 1U) << "warnings: " << got.size();
            EXPECT_EQ(got.size(), failures.size() + skipWarnings) << got.front();
            EXPECT_LE(records.size(), 6000U);
            EXPECT_EQ(saveFile(&head), 0);
            EXPECT_EQ(warnings().size(), 1U);
            EXPECT_EQ(readBytes(kDataFileName), *file);
          }
          std::vector<std::string> left = entries();
          std::erase(left, std::string(kBackupFileName));
          EXPECT_EQ(left, std::vector<std::string>{kDataFileName}) << "a temporary file was left";
          if (std::filesystem::exists(kBackupFileName)) {
            EXPECT_EQ(readBytes(kBackupFileName), *file);
          }
          freeRecords(head);

          // The next good load lifts any refusal, and a save writes everything.
          writeBytes(kDataFileName, whole);
          ASSERT_EQ(readFile(&head), 1);
          appendRecords(head, 1);
          const std::vector<std::string> expected = recordLines(head);
          EXPECT_EQ(saveFile(&head), 1);
          freeRecords(head);
          ASSERT_EQ(readFile(&head), 1);
          EXPECT_EQ(recordLines(head), expected);
          freeRecords(head);
        }
      }
    }
  }
  RecordProperty("cases", cases);
}

// A save killed before its rename leaves its new file behind. The loader
// never reads it, and the next save neither trips over it nor touches it.
TEST_F(DataFileTest, ATemporaryFileLeftByAKilledSaveIsIgnored) {
  const std::string old = ann + "\n" + bob + "\n";
  const std::string leftOver = std::string(kDataFileName) + ".tmp-AbC123";
  writeBytes(kDataFileName, old);
  writeBytes(leftOver, cy + "\n3 Cy");  // cut off mid-record, as a kill leaves it

  ASSERT_EQ(readFile(&head), 1);
  EXPECT_EQ(recordLines(head), (std::vector<std::string>{ann, bob}));
  appendRecords(head, 1);
  const std::string saved = ann + "\n" + bob + "\n" + recordLines(head).back() + "\n";
  EXPECT_EQ(saveFile(&head), 1);
  EXPECT_EQ(readBytes(kDataFileName), saved);
  EXPECT_EQ(readBytes(leftOver), cy + "\n3 Cy");
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(entries(), (std::vector<std::string>{kDataFileName, leftOver}));
}

TEST_F(DataFileTest, SaveOverADirectoryFailsCleanly) {
  std::filesystem::create_directory(kDataFileName);
  writeBytes(std::string(kDataFileName) + "/inside", "keep");
  appendRecords(head, 3);

  EXPECT_EQ(saveFile(&head), 0);
  EXPECT_EQ(warnings().size(), 1U);
  EXPECT_TRUE(std::filesystem::is_directory(kDataFileName));
  EXPECT_EQ(readBytes(std::string(kDataFileName) + "/inside"), "keep");
  EXPECT_EQ(entries(), std::vector<std::string>{kDataFileName});
}

// A save in a directory the program may not write to. Root may write
// anywhere, so a root test run drops to an ordinary user in the child.
TEST_F(DataFileTest, SaveInAReadOnlyDirectoryFailsCleanly) {
  const std::string old = ann + "\n";
  writeBytes(kDataFileName, old);
  appendRecords(head, 3);
  ASSERT_EQ(::chmod(directory_.c_str(), 0555), 0);

  constexpr int kCannotDropRoot = 77;
  const int status = inChild([this] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return kCannotDropRoot;
    warnings().clear();
    if (saveFile(&head) != 0) return 1;
    return warnings().size() == 1 ? 0 : 2;
  });
  if (status == kCannotDropRoot) GTEST_SKIP() << "cannot run as an ordinary user";
  EXPECT_EQ(status, 0) << "1: the save succeeded; 2: not exactly one warning";
  EXPECT_EQ(readBytes(kDataFileName), old);
  EXPECT_EQ(entries(), std::vector<std::string>{kDataFileName});
}

TEST_F(DataFileTest, SavePastTheFileSizeLimitFailsCleanly) {
  const std::string old = ann + "\n" + bob + "\n";
  writeBytes(kDataFileName, old);
  appendRecords(head, 3000);  // about 80 KB

  const int status = inChild([this] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    limit.rlim_cur = 16 * 1024;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    warnings().clear();
    if (saveFile(&head) != 0) return 1;
    return warnings().size() == 1 ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1: the save succeeded; 2: not exactly one warning; 3: no limit set";
  EXPECT_EQ(readBytes(kDataFileName), old);
  EXPECT_EQ(entries(), std::vector<std::string>{kDataFileName});
}

TEST_F(DataFileTest, SaveKeepsTheOldFilesPermissions) {
  struct UmaskGuard {
    mode_t old = ::umask(077);
    ~UmaskGuard() { ::umask(old); }
  } umaskGuard;
  appendRecords(head, 2);

  EXPECT_EQ(saveFile(&head), 1);  // a new file: 0666 less the umask
  struct stat info {};
  ASSERT_EQ(::stat(kDataFileName, &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600U);

  for (const mode_t mode : {0640, 0604, 0444}) {
    ASSERT_EQ(::chmod(kDataFileName, mode), 0);
    EXPECT_EQ(saveFile(&head), 1);
    ASSERT_EQ(::stat(kDataFileName, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
}

// A file that exists but cannot be read whole may hold records that are not
// in memory: saves are refused until the next load.
TEST_F(DataFileTest, AFileThatCannotBeReadIsNeverOverwritten) {
  const std::string old = ann + "\n" + bob + "\n";
  const struct {
    const char* name;
    Call call;
    int k;
    int error;
  } cases[] = {
      {"cannot open", Call::kOpenForRead, 1, EACCES},
      {"cannot read", Call::kRead, 1, EIO},
      {"cannot read to the end", Call::kRead, 2, EIO},  // after the records came
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(kDataFileName, old);
    warnings().clear();
    FaultyDisk disk(c.call, c.k, c.error);
    readFile(&head, disk);
    EXPECT_TRUE(disk.fired());
    EXPECT_EQ(warnings().size(), 1U);
    freeRecords(head);

    appendRecords(head, 1);
    warnings().clear();
    EXPECT_EQ(saveFile(&head), 0);
    EXPECT_EQ(saveFile(&head), 0);
    EXPECT_EQ(warnings().size(), 2U);
    EXPECT_EQ(readBytes(kDataFileName), old);
    EXPECT_EQ(entries(), std::vector<std::string>{kDataFileName});
    freeRecords(head);

    // The next good load lifts the refusal.
    ASSERT_EQ(readFile(&head), 1);
    EXPECT_EQ(saveFile(&head), 1);
    freeRecords(head);
  }
}

TEST_F(DataFileTest, ADirectoryInPlaceOfTheFileStopsEverySave) {
  std::filesystem::create_directory(kDataFileName);
  readFile(&head);
  EXPECT_EQ(head.next, nullptr);
  EXPECT_EQ(warnings().size(), 1U);

  // Even once the directory is gone, this run does not write the file.
  std::filesystem::remove(kDataFileName);
  appendRecords(head, 1);
  warnings().clear();
  EXPECT_EQ(saveFile(&head), 0);
  EXPECT_EQ(warnings().size(), 1U);
  EXPECT_TRUE(entries().empty());
}

TEST_F(DataFileTest, NoBackupMeansNoSave) {
  const std::string damaged = ann + "\n2 Bob M x 2 3 6\n";
  writeBytes(kDataFileName, damaged);
  FaultyDisk disk(Call::kCreateTemp, 1, ENOSPC);
  EXPECT_EQ(readFile(&head, disk), 1);
  EXPECT_TRUE(disk.fired());
  EXPECT_EQ(recordLines(head), std::vector<std::string>{ann});
  EXPECT_EQ(warnings().size(), 2U);  // the skipped record, the failed backup

  warnings().clear();
  EXPECT_EQ(saveFile(&head), 0);
  EXPECT_EQ(warnings().size(), 1U);
  EXPECT_EQ(readBytes(kDataFileName), damaged);
  EXPECT_EQ(entries(), std::vector<std::string>{kDataFileName});
}

}  // namespace
