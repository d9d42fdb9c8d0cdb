#include "records/data_file.h"

#include <cerrno>
#include <memory>
#include <new>

#include "records/atomic_file.h"
#include "records/buffer_text.h"
#include "records/byte_source.h"
#include "records/record_event.h"
#include "records/token_scanner.h"

namespace {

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
  long dropped = 0;  // records skipped and words cut
  bool outOfMemory = false;
  while (scanner.skipSpace()) {
    const long startLine = scanner.line();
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
        events({.kind = EventKind::kRecordSkipped, .firstLine = startLine, .lastLine = endLine - 1});
      } else {
        events({.kind = EventKind::kRecordSkipped, .firstLine = startLine, .lastLine = endLine});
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
  ++state.unsavedChanges;  // until this save succeeds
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
  state.unsavedChanges = 0;  // every change so far is in the file
  return 1;
}
