#include "records/data_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "records/atomic_file.h"
#include "records/buffer_text.h"
#include "records/byte_source.h"
#include "records/in_place_file.h"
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

// Copies the data file `path`, as it is on disk, to the backup file, which
// gets the data file's permissions. Returns 0 or a code, and sets `step` to
// what failed.
int backUpDataFile(Disk& disk, const std::string& path, FileStep& step) {
  FileHandle in = -1;
  step = FileStep::kReadOriginal;
  const int openError = disk.openForRead(path, in);
  if (openError != 0) return openError;
  AtomicFile backup(disk, kBackupFileName, path);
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
  state.seen.reset();
  const EventSink& events = state.events;
  if (state.danglingLink) {
    state.keepDataFile = true;
    events({.kind = EventKind::kDanglingLink, .stored = state.dataPath});
    return 0;
  }
  FileFacts facts;
  if (disk.inspect(state.dataPath, facts) == 0) state.seen = facts;
  if (facts.exists && !facts.regular) {
    // Not opened: a FIFO or a device would wait, or give what no save may replace.
    state.keepDataFile = true;
    const bool linked = state.dataPath != kDataFileName;
    events({.kind = EventKind::kNotRegularFile,
            .fileKind = facts.kind,
            .stored = linked ? std::string_view(state.dataPath) : std::string_view()});
    return 0;
  }
  FileHandle handle = -1;
  const int openError = disk.openForRead(state.dataPath, handle);
  if (openError != 0) {
    if (openError != ENOENT) {
      state.keepDataFile = true;
      events({.kind = EventKind::kCannotRead, .error = openError});
    }
    return 0;
  }

  FileSource source(disk, handle);
  TokenScanner scanner(source, state.encoding, kBlockSize, NulBytes::kDamage);
  Node scratch{};
  Node* tail = head;
  long dropped = 0;       // records skipped, words cut, stray text and NUL runs dropped
  long wholeEndLine = 0;  // the line on which the last whole record ended
  long reportedLine = 0;  // the last line told of, as dropped or as holding NULs
  // Counts lines `first` to `last` as dropped and reports those not yet
  // reported, as dropped or as holding NULs: a line that a run of NULs cuts
  // in two is told of once.
  const auto drop = [&](long first, long last) {
    ++dropped;
    first = std::max(first, reportedLine + 1);
    if (first > last) return;
    reportDropped(first, last, wholeEndLine, events);
    reportedLine = last;
  };
  bool outOfMemory = false;
  while (scanner.skipSpace()) {
    const long startLine = scanner.line();
    // NUL bytes stand where records should be: blocks that a power cut left
    // unwritten, or the end of a save in place that was cut off.
    long lastNulLine = startLine;
    if (const std::uint64_t nuls = scanner.skipNuls(lastNulLine)) {
      ++dropped;
      const bool atEnd = !scanner.skipSpace();
      events({.kind = atEnd ? EventKind::kNulBytesAtEnd : EventKind::kNulBytes,
              .firstLine = startLine,
              .lastLine = lastNulLine,
              .count = nuls});
      reportedLine = std::max(reportedLine, lastNulLine);  // what is left of its last line is part of it
      continue;
    }
    // Ctrl+Z, the end-of-file mark of DOS-era editors, ends the file when
    // only whitespace follows it; followed by more, it is damage like any
    // other byte where a number belongs.
    if (scanner.skipByte(kCtrlZ)) {
      if (!scanner.skipSpace()) break;
      drop(startLine, startLine);
      if (scanner.line() == startLine) scanner.skipLine();
      continue;
    }
    scanner.holdLaterLines();  // so that the line where a record goes wrong can be read again
    const ScanResult result = readRecord(scanner, scratch, events, dropped);
    const long endLine = scanner.line();
    // A record may run over several lines, but one whose last line holds more
    // than its end was short of fields and has taken the start of the next.
    // One whose last field runs into a NUL may have been cut there.
    const bool whole =
        result == ScanResult::kOk && !scanner.atNul() && (endLine == startLine || scanner.restOfLineBlank());
    if (!whole) {
      if (source.error() != 0) break;  // reported below; the record is not damaged
      // Give up the lines before the one where the record went wrong, and read
      // that line again as the start of a record; a record that went wrong on
      // its first line is given up to the end of that line, or to a NUL on it.
      if (endLine > startLine && scanner.rewindToLineStart()) {
        drop(startLine, endLine - 1);
      } else {
        drop(startLine, endLine);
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
    const int error = backUpDataFile(disk, state.dataPath, step);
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

namespace {

// Formats the records after `head`, one line each ending in `lineEnd`, and
// hands them to `out(data, size)` in blocks; stops at the first block `out`
// refuses. Returns 0 or what `out` returned.
template <typename Out>
int formatRecords(const Node* head, std::string_view lineEnd, Out&& out) {
  // One line is at most five numbers, a name, a sex, six spaces and a line end.
  constexpr std::size_t kMaxLine = 5 * kMaxIntText + (kNameCapacity - 1) + (kSexCapacity - 1) + 6 + 2;
  std::unique_ptr<char[]> block(new char[kBlockSize]);
  char* const begin = block.get();
  char* cursor = begin;
  for (const Node* node = head->next; node != nullptr; node = node->next) {
    cursor = writeInt(cursor, node->id);
    *cursor++ = ' ';
    cursor = writeBytes(cursor, fieldText(node->name, kNameCapacity));
    *cursor++ = ' ';
    cursor = writeBytes(cursor, fieldText(node->sex, kSexCapacity));
    for (std::int32_t value : {node->chinese, node->math, node->english, node->total}) {
      *cursor++ = ' ';
      cursor = writeInt(cursor, value);
    }
    cursor = writeBytes(cursor, lineEnd);
    if (static_cast<std::size_t>(kBlockSize - (cursor - begin)) < kMaxLine) {
      if (const int error = out(begin, static_cast<std::size_t>(cursor - begin))) return error;
      cursor = begin;
    }
  }
  if (cursor != begin) return out(begin, static_cast<std::size_t>(cursor - begin));
  return 0;
}

// The name under which a version of the data file `path` that another
// program made is kept: "<path>.changed-YYYYMMDD-HHMMSS", then "-2", "-3"...
// for the `attempt`-th name tried.
std::string changedName(const std::string& path, std::tm when, int attempt) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  std::string name = path;
  name.append(kChangedSuffix).append(stamp);
  if (attempt > 1) name.append("-").append(std::to_string(attempt));
  return name;
}

// Copies the data file `original` to a new name that no earlier file has. Sets
// `copy` to it. Returns 0 or a code, and sets `step` to what failed.
int keepOtherVersion(Disk& disk, const std::string& original, std::string& copy, FileStep& step) {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  const std::tm when = local != nullptr ? *local : std::tm{};
  FileHandle out = -1;
  int error = EEXIST;
  step = FileStep::kCreateCopy;
  for (int attempt = 1; attempt <= 1000 && error == EEXIST; ++attempt) {
    copy = changedName(original, when, attempt);
    error = disk.createNew(copy, original, out);
  }
  if (error != 0) return error;
  FileHandle in = -1;
  step = FileStep::kReadOriginal;
  error = disk.openForRead(original, in);
  std::unique_ptr<char[]> block(new char[kBlockSize]);
  while (error == 0) {
    std::size_t got = 0;
    step = FileStep::kReadOriginal;
    error = disk.read(in, block.get(), kBlockSize, got);
    if (error != 0 || got == 0) break;
    step = FileStep::kWrite;
    error = disk.write(out, block.get(), got);
  }
  if (in != -1) disk.close(in);
  if (error == 0) {
    step = FileStep::kSync;
    error = disk.sync(out);
  }
  const int closeError = disk.close(out);
  if (error == 0 && closeError != 0) {
    step = FileStep::kCloseCopy;
    error = closeError;
  }
  if (error != 0) disk.remove(copy);
  return error;
}

// Why the existing data file described by `facts` must be written in place,
// if it must: a new file renamed over it would not be the same file.
std::optional<InPlaceReason> inPlaceReason(const FileFacts& facts) {
  if (!facts.exists || !facts.regular) return std::nullopt;
  if (facts.links > 1) return InPlaceReason::kLinks;
  if (!facts.ownerGivable) return InPlaceReason::kOwner;
  if (!facts.folderTakesNewFile) return InPlaceReason::kFolder;
  return std::nullopt;
}

}  // namespace

int saveFile(Node* head, Disk& disk, RecordState& state) {
  ++state.unsavedChanges;  // until this save succeeds
  if (state.keepDataFile) {
    state.events({.kind = EventKind::kSaveRefused});
    return 0;
  }
  const std::string& path = state.dataPath;
  FileFacts now;
  if (disk.inspect(path, now) != 0) now = FileFacts{};  // let the save itself find what is wrong
  // Something else of the file's name, a directory say, is for the save to fail on.
  if (!now.regular) now = FileFacts{};
  if (now.exists && now.writeError != 0) {
    state.events({.kind = EventKind::kSaveFailed, .step = FileStep::kWriteAccess, .error = now.writeError});
    return 0;
  }
  if (now.exists && state.seen.has_value() && !now.sameVersion(*state.seen)) {
    std::string copy;
    FileStep step = FileStep::kNone;
    if (const int error = keepOtherVersion(disk, path, copy, step)) {
      state.events({.kind = EventKind::kKeepOtherFailed, .step = step, .error = error});
      return 0;
    }
    state.events({.kind = EventKind::kKeptOtherVersion, .stored = copy});
  }

  std::optional<InPlaceReason> inPlace = inPlaceReason(now);
  if (!inPlace) {
    AtomicFile file(disk, path, path);
    int error = file.open();
    // An access list that no new file here can be given is kept by writing in place.
    if (error == kErrorAclNotKept && now.exists) inPlace = InPlaceReason::kAcl;
    if (error == 0) {
      error = formatRecords(head, disk.lineEnd(),
                            [&file](const char* data, std::size_t size) { return file.write(data, size); });
    }
    if (error == 0) error = file.commit();
    if (error != 0 && !inPlace) {
      state.events({.kind = EventKind::kSaveFailed, .step = file.failedStep(), .error = error});
      return 0;
    }
  }
  if (inPlace) {
    if (!state.toldInPlace) {
      state.toldInPlace = true;
      state.events({.kind = EventKind::kNotAtomic, .reason = *inPlace});
    }
    std::string content;
    int error = 0;
    try {
      content.reserve(now.size + kBlockSize);
      error = formatRecords(head, disk.lineEnd(), [&content](const char* data, std::size_t size) {
        content.append(data, size);
        return 0;
      });
    } catch (const std::bad_alloc&) {
      error = ENOMEM;
    }
    if (error != 0) {
      state.events({.kind = EventKind::kSaveFailed, .step = FileStep::kWrite, .error = error});
      return 0;
    }
    const InPlaceResult result = writeInPlace(disk, path, content, now.size);
    if (result.error != 0) {
      state.events({.kind = result.touched ? EventKind::kSaveFailedInPlace : EventKind::kSaveFailed,
                    .step = result.step,
                    .error = result.error});
      state.seen.reset();  // what the file holds now is no version of anyone's
      return 0;
    }
  }
  FileFacts saved;
  if (disk.inspect(path, saved) == 0) {
    state.seen = saved;
  } else {
    state.seen.reset();
  }
  state.unsavedChanges = 0;  // every change so far is in the file
  return 1;
}
