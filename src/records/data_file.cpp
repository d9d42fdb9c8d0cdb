#include "records/data_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "records/atomic_file.h"
#include "records/buffer_text.h"
#include "records/byte_source.h"
#include "records/error_text.h"
#include "records/token_scanner.h"
#include "records/warnings.h"

namespace {

// Set when the data file holds records that are not in memory (it could not
// be read to its end, or the text the loader dropped has no backup): saving
// would then destroy them, so saves are refused for the rest of the run.
bool keepDataFile = false;

constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

// The bytes of a file opened through a Disk; remembers the first read error.
class FileSource final : public ByteSource {
 public:
  FileSource(Disk& disk, FileHandle handle) : disk_(disk), handle_(handle) {}

  std::size_t read(char* buffer, std::size_t capacity) override {
    if (error_ != 0) return 0;
    std::size_t got = 0;
    error_ = disk_.read(handle_, buffer, capacity, got);
    return error_ == 0 ? got : 0;
  }

  int error() const { return error_; }

 private:
  Disk& disk_;
  FileHandle handle_;
  int error_ = 0;
};

// "studentInfo.txt 第 N 行", or "第 N 至 M 行" for several lines.
std::string lineText(long first, long last) {
  std::string text = std::string(kDataFileName) + " 第 " + std::to_string(first);
  if (last > first) text += " 至 " + std::to_string(last);
  return text + " 行";
}

// Reads one word field of a record, warning and counting in `cuts` when it
// had to be shortened. Returns what the scanner found.
ScanResult readField(TokenScanner& scanner, char* field, std::size_t capacity, const char* label,
                     long& cuts) {
  bool cut = false;
  const ScanResult result = scanner.readWord(field, capacity, cut);
  if (cut) {
    ++cuts;
    const std::string before = lineText(scanner.line(), scanner.line()) + "：" + label + "过长，已截断为“";
    warn(Warning{before, field, "”。"});
  }
  return result;
}

// Reads the seven fields of one record into `record`. Returns kOk, or the
// result of the first field that could not be read.
ScanResult readRecord(TokenScanner& scanner, Node& record, long& cuts) {
  ScanResult result = scanner.readInt(record.id);
  if (result != ScanResult::kOk) return result;
  if ((result = readField(scanner, record.name, kNameCapacity, "姓名", cuts)) != ScanResult::kOk)
    return result;
  if ((result = readField(scanner, record.sex, kSexCapacity, "性别", cuts)) != ScanResult::kOk) return result;
  for (std::int32_t* field : {&record.chinese, &record.math, &record.english, &record.total}) {
    if ((result = scanner.readInt(*field)) != ScanResult::kOk) return result;
  }
  return ScanResult::kOk;
}

// Copies the data file, as it is on disk, to the backup file. Returns 0 or a
// code, and sets `step` to what failed.
int backUpDataFile(Disk& disk, const char*& step) {
  FileHandle in = -1;
  step = "读取原文件";
  if (const int error = disk.openForRead(kDataFileName, in)) return error;
  AtomicFile backup(disk, kBackupFileName);
  int error = backup.open();
  std::unique_ptr<char[]> block(new char[kBlockSize]);
  while (error == 0) {
    std::size_t got = 0;
    if ((error = disk.read(in, block.get(), kBlockSize, got)) != 0) break;
    if (got == 0) {
      error = backup.commit();
      break;
    }
    error = backup.write(block.get(), got);
  }
  disk.close(in);
  if (error != 0 && *backup.failedStep() != '\0') step = backup.failedStep();
  return error;
}

}  // namespace

int readFile(Node* head) { return readFile(head, systemDisk()); }

int readFile(Node* head, Disk& disk) {
  keepDataFile = false;
  FileHandle handle = -1;
  if (const int error = disk.openForRead(kDataFileName, handle)) {
    if (error != ENOENT) {
      keepDataFile = true;
      warn(std::string("无法读取 ") + kDataFileName + "：" + describeError(error) +
           "。为免覆盖其中的记录，本次运行不会改写该文件。");
    }
    return 0;
  }

  FileSource source(disk, handle);
  TokenScanner scanner(source, kBlockSize);
  Node scratch{};
  Node* tail = head;
  long dropped = 0;  // records skipped and words cut
  bool outOfMemory = false;
  while (scanner.skipSpace()) {
    const long startLine = scanner.line();
    const ScanResult result = readRecord(scanner, scratch, dropped);
    const long endLine = scanner.line();
    // A record may run over several lines, but one whose last line holds more
    // than its end was short of fields and has taken the start of the next.
    const bool whole = result == ScanResult::kOk && (endLine == startLine || scanner.restOfLineBlank());
    if (!whole) {
      if (source.error() != 0) break;  // reported below; the record is not damaged
      ++dropped;
      // Give up the lines before the one where the record went wrong, and read
      // that line again as the start of a record; a record that went wrong on
      // its first line is given up to the end of that line.
      if (endLine > startLine && scanner.rewindToLineStart()) {
        warn(lineText(startLine, endLine - 1) + "的记录无法完整读取，已跳过。");
      } else {
        warn(lineText(startLine, endLine) + "的记录无法完整读取，已跳过。");
        scanner.skipLine();
      }
      continue;
    }
    Node* node = new (std::nothrow) Node(scratch);
    if (node == nullptr) {
      outOfMemory = true;
      break;
    }
    node->next = nullptr;
    tail->next = node;
    tail = node;
  }
  disk.close(handle);

  if (source.error() != 0 || outOfMemory) {
    keepDataFile = true;
    const std::string why = outOfMemory ? describeError(ENOMEM) : describeError(source.error());
    warn(std::string("未能读完 ") + kDataFileName + "：" + why +
         "。为免覆盖其中其余的记录，本次运行不会改写该文件。");
    return 1;
  }
  if (dropped > 0) {
    // The next save writes only what was loaded: keep the text as it was.
    const char* step = "";
    if (const int error = backUpDataFile(disk, step)) {
      keepDataFile = true;
      warn(std::string("无法把 ") + kDataFileName + " 备份为 " + kBackupFileName + "（" + step + "）：" +
           describeError(error) + "。为免丢失被跳过的内容，本次运行不会改写 " + kDataFileName + "。");
    } else {
      warn(std::string("已把原来的 ") + kDataFileName + " 备份为 " + kBackupFileName + "。");
    }
  }
  return 1;
}

int saveFile(Node* head) { return saveFile(head, systemDisk()); }

int saveFile(Node* head, Disk& disk) {
  if (keepDataFile) {
    warn(std::string("未保存 ") + kDataFileName +
         "：启动时未能完整读取或备份该文件，为免覆盖其中的记录而不改写它。");
    return 0;
  }
  AtomicFile file(disk, kDataFileName);
  int error = file.open();

  // One line is at most five numbers, a name, a sex, six spaces and a line end.
  constexpr std::size_t kMaxLine = 5 * kMaxIntText + (kNameCapacity - 1) + (kSexCapacity - 1) + 6 + 2;
  std::unique_ptr<char[]> block(new char[kBlockSize]);
  char* const begin = block.get();
  char* out = begin;
  const std::string_view lineEnd = disk.lineEnd();
  for (const Node* node = head->next; node != nullptr && error == 0; node = node->next) {
    out = writeInt(out, node->id);
    *out++ = ' ';
    out = writeBytes(out, fieldText(node->name, kNameCapacity));
    *out++ = ' ';
    out = writeBytes(out, fieldText(node->sex, kSexCapacity));
    for (std::int32_t value : {node->chinese, node->math, node->english, node->total}) {
      *out++ = ' ';
      out = writeInt(out, value);
    }
    out = writeBytes(out, lineEnd);
    if (static_cast<std::size_t>(kBlockSize - (out - begin)) < kMaxLine) {
      error = file.write(begin, static_cast<std::size_t>(out - begin));
      out = begin;
    }
  }
  if (error == 0 && out != begin) error = file.write(begin, static_cast<std::size_t>(out - begin));
  if (error == 0) error = file.commit();
  if (error != 0) {
    warn(std::string("无法保存 ") + kDataFileName + "（" + file.failedStep() + "）：" + describeError(error) +
         "。修改仍在内存中，下次保存成功时会一并写入。");
    return 0;
  }
  return 1;
}
