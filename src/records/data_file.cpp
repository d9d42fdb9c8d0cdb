#include "records/data_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "records/atomic_file.h"
#include "records/buffer_text.h"
#include "records/byte_source.h"
#include "records/record_event.h"
#include "records/token_scanner.h"

namespace {

constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

// The bytes of a file opened through a Disk, without the UTF-8 byte-order
// mark that some editors put at its start, which is no part of a record
// (it is dropped in a GBK file too: there, too, it can only be an editor's).
// Remembers the first read error.
class FileSource final : public ByteSource {
 public:
  FileSource(Disk& disk, FileHandle handle) : disk_(disk), handle_(handle) {}

  std::size_t read(char* buffer, std::size_t capacity) override {
    const std::size_t got = readSome(buffer, capacity);
    if (!atStart_) return got;
    atStart_ = false;
    return dropByteOrderMark(buffer, capacity, got);
  }

  int error() const { return error_; }

 private:
  std::size_t readSome(char* buffer, std::size_t capacity) {
    if (error_ != 0 || capacity == 0) return 0;
    std::size_t got = 0;
    error_ = disk_.read(handle_, buffer, capacity, got);
    return error_ == 0 ? got : 0;
  }

  // The file's first `got` bytes are in `buffer`: reads on while they may
  // still be the start of a mark, and drops the mark when it is there.
  // Returns how many bytes `buffer` then holds, 0 only at the end.
  std::size_t dropByteOrderMark(char* buffer, std::size_t capacity, std::size_t got) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    while (got > 0 && got < kMark.size() && kMark.starts_with(std::string_view(buffer, got))) {
      const std::size_t more = readSome(buffer + got, capacity - got);
      if (more == 0) break;
      got += more;
    }
    if (!std::string_view(buffer, got).starts_with(kMark)) return got;
    got -= kMark.size();
    std::memmove(buffer, buffer + kMark.size(), got);
    return got > 0 ? got : readSome(buffer, capacity);
  }

  Disk& disk_;
  FileHandle handle_;
  int error_ = 0;
  bool atStart_ = true;
};

// Reads one word field of a record, reporting it and counting it in `cuts`
// when it had to be shortened. Returns what the scanner found.
ScanResult readField(TokenScanner& scanner, char* field, std::size_t capacity, WordField which,
                     const EventSink& events, long& cuts) {
  bool cut = false;
  const ScanResult result = scanner.readWord(field, capacity, cut);
  if (cut) {
    ++cuts;
    events({.kind = EventKind::kWordCut,
            .firstLine = scanner.line(),
            .lastLine = scanner.line(),
            .field = which,
            .stored = field});
  }
  return result;
}

// Reads the seven fields of one record into `record`. Returns kOk, or the
// result of the first field that could not be read.
ScanResult readRecord(TokenScanner& scanner, Node& record, const EventSink& events, long& cuts) {
  ScanResult result = scanner.readInt(record.id);
  if (result != ScanResult::kOk) return result;
  result = readField(scanner, record.name, kNameCapacity, WordField::kName, events, cuts);
  if (result != ScanResult::kOk) return result;
  result = readField(scanner, record.sex, kSexCapacity, WordField::kSex, events, cuts);
  for (std::int32_t* field : {&record.chinese, &record.math, &record.english, &record.total}) {
    if (result != ScanResult::kOk) return result;
    result = scanner.readInt(*field);
  }
  return result;
}

// The end-of-file mark of DOS-era editors.
constexpr unsigned char kCtrlZ = 0x1A;

// Reports the text of lines `first` to `last` given up. When it began on
// the line where the last whole record ended (`wholeEndLine`), that line's
// part is text after a record that was kept, not a record of its own.
void reportDropped(long first, long last, long wholeEndLine, const EventSink& events) {
  if (first == wholeEndLine) {
    events({.kind = EventKind::kStrayText, .firstLine = first, .lastLine = first});
    if (last == first) return;
    ++first;
  }
  events({.kind = EventKind::kRecordSkipped, .firstLine = first, .lastLine = last});
}

// Copies the data file, as it is on disk, to the backup file. Returns 0 or a
// code, and sets `step` to what failed.
int backUpDataFile(Disk& disk, FileStep& step) {
  FileHandle in = -1;
  step = FileStep::kReadOriginal;
  const int openError = disk.openForRead(kDataFileName, in);
  if (openError != 0) return openError;
  AtomicFile backup(disk, kBackupFileName);
  int error = backup.open();
  std::unique_ptr<char[]> block(new char[kBlockSize]);
  while (error == 0) {
    std::size_t got = 0;
    error = disk.read(in, block.get(), kBlockSize, got);
    if (error != 0) break;
    if (got == 0) {
      error = backup.commit();
      break;
    }
    error = backup.write(block.get(), got);
  }
  disk.close(in);
  if (error != 0 && backup.failedStep() != FileStep::kNone) step = backup.failedStep();
  return error;
}

}  // namespace

int readFile(Node* head) { return readFile(head, systemDisk(), programRecordState()); }

int readFile(Node* head, Disk& disk, RecordState& state) {
  state.keepDataFile = false;
  const EventSink& events = state.events;
  FileHandle handle = -1;
  const int openError = disk.openForRead(kDataFileName, handle);
  if (openError != 0) {
    if (openError != ENOENT) {
      state.keepDataFile = true;
      events({.kind = EventKind::kCannotRead, .error = openError});
    }
    return 0;
  }

  FileSource source(disk, handle);
  TokenScanner scanner(source, state.encoding, kBlockSize);
  Node scratch{};
  Node* tail = head;
  long dropped = 0;       // records skipped, words cut and stray text dropped
  long wholeEndLine = 0;  // the line on which the last whole record ended
  bool outOfMemory = false;
  while (scanner.skipSpace()) {
    const long startLine = scanner.line();
    // Ctrl+Z, the end-of-file mark of DOS-era editors, ends the file when
    // only whitespace follows it; followed by more, it is damage like any
    // other byte where a number belongs.
    if (scanner.skipByte(kCtrlZ)) {
      if (!scanner.skipSpace()) break;
      ++dropped;
      reportDropped(startLine, startLine, wholeEndLine, events);
      if (scanner.line() == startLine) scanner.skipLine();
      continue;
    }
    scanner.holdLaterLines();  // so that the line where a record goes wrong can be read again
    const ScanResult result = readRecord(scanner, scratch, events, dropped);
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
        reportDropped(startLine, endLine - 1, wholeEndLine, events);
      } else {
        reportDropped(startLine, endLine, wholeEndLine, events);
        scanner.skipLine();
      }
      continue;
    }
    wholeEndLine = endLine;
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
    state.keepDataFile = true;
    events({.kind = EventKind::kReadIncomplete, .error = outOfMemory ? ENOMEM : source.error()});
    return 1;
  }
  if (dropped > 0) {
    // The next save writes only what was loaded: keep the text as it was.
    FileStep step = FileStep::kNone;
    const int error = backUpDataFile(disk, step);
    if (error != 0) {
      state.keepDataFile = true;
      events({.kind = EventKind::kBackupFailed, .step = step, .error = error});
    } else {
      events({.kind = EventKind::kBackedUp});
    }
  }
  return 1;
}

int saveFile(Node* head) { return saveFile(head, systemDisk(), programRecordState()); }

int saveFile(Node* head, Disk& disk, RecordState& state) {
  if (state.keepDataFile) {
    state.events({.kind = EventKind::kSaveRefused});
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
    state.events({.kind = EventKind::kSaveFailed, .step = file.failedStep(), .error = error});
    return 0;
  }
  return 1;
}
