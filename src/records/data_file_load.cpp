#include "records/data_file_load.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "records/encoding_decision.h"
#include "records/file_source.h"
#include "records/held_record.h"
#include "records/kept_copies.h"
#include "records/record_event.h"
#include "records/record_fields.h"
#include "records/text_codec.h"
#include "records/token_scanner.h"

namespace {

// Where a word of a record ended, and how long it is as stored.
struct WordSpan {
  long line = 0;
  std::size_t size = 0;
};

// Reads one word field of a record, reporting it and counting it in `cuts`
// when it had to be shortened. Sets `span` to where it ended and its size.
// Returns what the scanner found.
ScanResult readField(TokenScanner& scanner, char* field, std::size_t capacity, WordField which,
                     const EventSink& events, long& cuts, WordSpan& span) {
  bool cut = false;
  const ScanResult result = scanner.readWord(field, capacity, cut);
  const long line = scanner.line();
  span = {line, scanner.wordSize()};
  if (cut) {
    ++cuts;
    events(
        {.kind = EventKind::kWordCut, .firstLine = line, .lastLine = line, .field = which, .stored = field});
  }
  return result;
}

// The words of the record last read, by word field.
using WordSpans = std::array<WordSpan, kWordFieldCount>;

// Reads the fields of one record into `record`, in file order. Returns kOk,
// or the result of the first field that could not be read.
ScanResult readRecord(TokenScanner& scanner, Node& record, const EventSink& events, long& cuts,
                      WordSpans& words) {
  ScanResult result = ScanResult::kOk;
  forEachField([&](auto index) {
    constexpr RecordField field = kRecordFields[decltype(index)::value];
    if constexpr (field.kind == FieldKind::kWord) {
      result = readField(scanner, field.word(record), field.capacity, field.wordField, events, cuts,
                         words[static_cast<std::size_t>(field.wordField)]);
    } else {
      result = scanner.readInt(record.*field.number);
    }
    return result == ScanResult::kOk;
  });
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

// What reading the records of the data file gave.
struct ReadOutcome {
  long dropped = 0;  // records skipped, words cut and stray text dropped
  bool outOfMemory = false;
  WordTally words;
};

// Reads the records of `source` into the empty list after `head`, in file
// order, reporting to `events` what it skips, drops or cuts, and tallies
// their words. A word that is valid UTF-8 is cut as UTF-8, any other as
// `gbEncoding`, and the file is scanned `blockSize` bytes at a time, in the
// ways `paths` says. Stops at the first read error, which `source` keeps,
// or when no memory is left.
ReadOutcome readRecords(Node* head, FileSource& source, TextEncoding gbEncoding, std::size_t blockSize,
                        ScanPaths paths, const EventSink& events) {
  TokenScanner scanner(source, gbEncoding, blockSize, NulBytes::kDamage, WordCut::kByWord, paths);
  WordTally words;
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
  // Appends the record read into `scratch`, whose words `spans` tells of,
  // and tallies its words. Returns false when no memory is left.
  const auto keep = [&](const WordSpans& spans) {
    Node* node = new (std::nothrow) Node(scratch);
    if (node == nullptr) {
      outOfMemory = true;
      return false;
    }
    node->next = nullptr;
    tail->next = node;
    tail = node;
    // While the bytes handed out so far are ASCII, or UTF-8, so is each word read.
    const Utf8Check& text = source.text();
    const WordForm form = paths == ScanPaths::kByteByByte ? WordForm::kUnknown
                          : text.ascii()                  ? WordForm::kAscii
                          : text.utf8()                   ? WordForm::kUtf8
                                                          : WordForm::kUnknown;
    outOfMemory = !forEachField([&](auto index) {
      // The table's own field, not a copy: a copy was built on the stack for
      // every record, for the call to `tallyWord` that is seldom made.
      constexpr const RecordField& field = kRecordFields[decltype(index)::value];
      if constexpr (field.kind != FieldKind::kWord) {
        return true;
      } else {
        const WordSpan& span = spans[static_cast<std::size_t>(field.wordField)];
        const std::string_view word(field.word(*node), span.size);
        return tallyWordQuickly(words, *node, field, word, span.line, form);
      }
    });
    return !outOfMemory;
  };
  while (scanner.skipSpace()) {
    const long startLine = scanner.line();
    // The usual record, read in place from the scanner's buffer; any other
    // is read token by token below, which reads the usual ones alike.
    WordSizes sizes;
    if (const std::size_t taken = readHeldRecord(scanner.held(), scratch, sizes)) {
      scanner.holdLaterLines();     // as below, so that the scanner keeps the same bytes
      scanner.takeHeldLine(taken);  // and its line end, which the next skipSpace would take
      wholeEndLine = startLine;
      WordSpans spans;
      for (std::size_t i = 0; i < spans.size(); ++i) spans[i] = {startLine, sizes[i]};
      if (!keep(spans)) break;
      continue;
    }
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
    WordSpans spans;
    const ScanResult result = readRecord(scanner, scratch, events, dropped, spans);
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
    if (!keep(spans)) break;
  }
  return {dropped, outOfMemory, std::move(words)};
}

}  // namespace

int readFile(Node* head) { return readFile(head, *programRecordState().disk, programRecordState()); }

int readFile(Node* head, Disk& disk, RecordState& state, std::size_t blockSize, ScanPaths paths) {
  const LoadOutcome outcome = loadRecords(head, disk, state, blockSize, paths);
  for (const RecordEvent& event : outcome.events) state.events(event);
  return outcome.opened ? 1 : 0;
}

LoadOutcome loadRecords(Node* head, Disk& disk, RecordState& state, std::size_t blockSize, ScanPaths paths) {
  LoadOutcome outcome;
  const EventSink events = appendingTo(outcome.events);
  DataFileTarget& target = state.target;
  target.keepFile = false;
  state.utf16 = Utf16Order::kNone;
  state.utf16LineEnd = {};
  state.seen.reset();
  if (target.danglingLink) {
    target.keepFile = true;
    events({.kind = EventKind::kDanglingLink, .stored = target.path});
    return outcome;
  }
  // A file that cannot be looked at is seen as unknown: the next save then
  // judges it by the hash of what this load reads.
  FileFacts facts;
  if (disk.inspect(target.path, facts) != 0) facts = FileFacts{};
  state.seen = LastSeen::now(facts);
  if (facts.exists && !facts.regular()) {
    // Not opened: a FIFO or a device would wait, or give what no save may replace.
    target.keepFile = true;
    const bool linked = target.path != kDataFileName;
    events({.kind = EventKind::kNotRegularFile, .fileKind = facts.kind, .stored = linked ? target.path : ""});
    return outcome;
  }
  FileHandle handle = -1;
  const int openError = disk.openForRead(target.path, handle);
  if (openError != 0) {
    if (openError != ENOENT) {
      target.keepFile = true;
      events({.kind = EventKind::kCannotRead, .error = openError});
    }
    return outcome;
  }

  FileSource source(disk, handle, blockSize);
  ReadOutcome read =
      readRecords(head, source, gbFileEncoding(state.consoleEncoding), blockSize, paths, events);
  disk.close(handle);

  // A UTF-16 file's text is UTF-8 once read: there is no encoding to decide.
  state.utf16 = source.utf16();
  state.utf16LineEnd = source.lineEnd();
  bool mixed = false;
  if (state.utf16 != Utf16Order::kNone) {
    state.encoding = TextEncoding::kUtf8;
  } else {
    const EncodingDecision decision = decideEncoding(head, read.words, state.encoding, state.consoleEncoding);
    state.encoding = decision.encoding;
    if (decision.convertFrom) {
      mixed = true;
      const MixedConversion conversion = convertMixedWords(head, decision, read.words.longWords, events);
      events({.kind = EventKind::kMixedEncodings,
              .count = static_cast<std::uint64_t>(conversion.converted),
              .encoding = decision.encoding});
      for (const RecordEvent& cut : conversion.cuts) events(cut);
      read.dropped += static_cast<long>(conversion.cuts.size());
    }
  }
  if (source.error() != 0 || read.outOfMemory) {
    target.keepFile = true;
    events({.kind = EventKind::kReadIncomplete, .error = read.outOfMemory ? ENOMEM : source.error()});
    outcome.opened = true;
    return outcome;
  }
  state.seen->hash = source.hash();
  // The next save writes only what was loaded, in one encoding: keep the
  // text as it was, unless the backup already holds just what was read.
  if ((read.dropped > 0 || mixed) && !target.readOnly) {
    std::optional<FileVersion> loaded;
    if (facts.exists && state.seen->hash) loaded = FileVersion{.size = facts.size, .hash = *state.seen->hash};
    if (!backUpDataFile(disk, target.path, loaded, events)) target.keepFile = true;
  }
  outcome.opened = true;
  return outcome;
}
