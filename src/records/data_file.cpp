#include "records/data_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/atomic_file.h"
#include "records/buffer_text.h"
#include "records/byte_source.h"
#include "records/content_hash.h"
#include "records/encoding_guess.h"
#include "records/file_copy.h"
#include "records/in_place_file.h"
#include "records/record_event.h"
#include "records/record_fields.h"
#include "records/text_codec.h"
#include "records/token_scanner.h"
#include "records/utf16_text.h"
#include "records/word_fit.h"

namespace {

constexpr std::size_t kBlockSize = kFileBlockSize;

// The system clock, in nanoseconds since 1970, as a file's times are given.
std::int64_t clockNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The bytes of a file opened through a Disk, without the UTF-8 byte-order
// mark that some editors put at its start, which is no part of a record
// (it is dropped in a GBK file too: there, too, it can only be an editor's).
// A file that begins with a UTF-16 byte-order mark is handed out as UTF-8,
// its byte order and first line end remembered for the saves. Remembers the
// first read error, and hashes every byte of the file as it is.
class FileSource final : public ByteSource {
 public:
  FileSource(Disk& disk, FileHandle handle) : disk_(disk), handle_(handle) {}

  std::size_t read(char* buffer, std::size_t capacity) override {
    if (!atStart_) {
      return order_ == Utf16Order::kNone ? readSome(buffer, capacity) : readDecoded(buffer, capacity);
    }
    atStart_ = false;
    const std::size_t got = dropByteOrderMark(buffer, capacity, readSome(buffer, capacity));
    if (order_ == Utf16Order::kNone) return got;
    try {
      decoder_ = Utf16Decoder(order_);
      raw_.reset(new char[kBlockSize]);
      // Two bytes of UTF-16 give at most three of UTF-8.
      decoded_.reserve(std::max(capacity, kBlockSize) * 3 / 2 + 4);
    } catch (const std::bad_alloc&) {
      if (error_ == 0) error_ = ENOMEM;
      return 0;
    }
    decode(std::string_view(buffer, got));
    return readDecoded(buffer, capacity);
  }

  int error() const { return error_; }
  /// The hash of the whole file, once it was read to its end.
  std::optional<std::uint64_t> hash() const {
    return atEnd_ ? std::optional<std::uint64_t>(hash_.value()) : std::nullopt;
  }
  /// The byte order of the file's UTF-16, or kNone.
  Utf16Order utf16() const { return order_; }
  /// The first line end of a UTF-16 file's text, empty until one is seen.
  std::string_view lineEnd() const { return lineEnd_; }

 private:
  std::size_t readSome(char* buffer, std::size_t capacity) {
    if (error_ != 0 || capacity == 0) return 0;
    std::size_t got = 0;
    error_ = disk_.read(handle_, buffer, capacity, got);
    if (error_ != 0) return 0;
    hash_.add(buffer, got);
    if (got == 0) atEnd_ = true;
    return got;
  }

  // The file's first `got` bytes are in `buffer`: reads on while they may
  // still be the start of a mark, and drops the mark when it is there,
  // noting a UTF-16 one's byte order. Returns how many bytes `buffer` then
  // holds, 0 only at the end.
  std::size_t dropByteOrderMark(char* buffer, std::size_t capacity, std::size_t got) {
    // UTF-8's, then UTF-16's in each byte order.
    constexpr std::string_view kMarks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    const auto mayStartMark = [&] {
      return std::ranges::any_of(kMarks, [&](std::string_view mark) {
        return got < mark.size() && mark.starts_with(std::string_view(buffer, got));
      });
    };
    while (got > 0 && mayStartMark()) {
      const std::size_t more = readSome(buffer + got, capacity - got);
      if (more == 0) break;
      got += more;
    }
    const std::string_view start(buffer, got);
    const auto* const mark = std::ranges::find_if(
        kMarks, [&](std::string_view candidate) { return start.starts_with(candidate); });
    if (mark == std::end(kMarks)) return got;
    order_ = utf16MarkOrder(start);
    got -= mark->size();
    std::memmove(buffer, buffer + mark->size(), got);
    return got > 0 || order_ != Utf16Order::kNone ? got : readSome(buffer, capacity);
  }

  // Adds the UTF-8 of the next bytes of a UTF-16 file to what is to be
  // handed out, noting the first line end.
  void decode(std::string_view bytes) {
    const std::size_t from = decoded_.size();
    decoder_.decode(bytes, decoded_);
    noteLineEnd(std::string_view(decoded_).substr(from));
  }

  void noteLineEnd(std::string_view text) {
    for (const char byte : text) {
      if (!lineEnd_.empty()) return;
      if (sawCr_) {
        lineEnd_ = byte == '\n' ? "\r\n" : "\r";
      } else if (byte == '\n') {
        lineEnd_ = "\n";
      }
      sawCr_ = byte == '\r';
    }
  }

  // Hands out the UTF-8 of a UTF-16 file, reading and turning more of it as
  // what was turned runs out.
  std::size_t readDecoded(char* buffer, std::size_t capacity) {
    while (taken_ == decoded_.size() && !decodedAll_) {
      decoded_.clear();
      taken_ = 0;
      const std::size_t got = readSome(raw_.get(), kBlockSize);
      if (got > 0) {
        decode(std::string_view(raw_.get(), got));
        continue;
      }
      decoder_.finish(decoded_);
      if (sawCr_ && lineEnd_.empty()) lineEnd_ = "\r";
      decodedAll_ = true;
    }
    const std::size_t size = std::min(capacity, decoded_.size() - taken_);
    decoded_.copy(buffer, size, taken_);
    taken_ += size;
    return size;
  }

  Disk& disk_;
  FileHandle handle_;
  int error_ = 0;
  bool atStart_ = true;
  bool atEnd_ = false;
  ContentHash hash_;
  // A UTF-16 file's: its byte order, the bytes read and their UTF-8, how
  // much of that was handed out, and its first line end.
  Utf16Order order_ = Utf16Order::kNone;
  Utf16Decoder decoder_{Utf16Order::kNone};
  std::unique_ptr<char[]> raw_;
  std::string decoded_;
  std::size_t taken_ = 0;
  bool decodedAll_ = false;
  bool sawCr_ = false;
  std::string_view lineEnd_;
};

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

// The name under which a file `path` is kept beside it, with the time
// `when`: "<path><suffix>YYYYMMDD-HHMMSS", then "-2", "-3"... for the
// `attempt`-th name tried.
std::string stampedName(const std::string& path, const char* suffix, std::tm when, int attempt) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  std::string name = path;
  name.append(suffix).append(stamp);
  if (attempt > 1) name.append("-").append(std::to_string(attempt));
  return name;
}

// The local time now.
std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  return local != nullptr ? *local : std::tm{};
}

// Copies the file `original` to a new file beside it, named
// "<original><suffix>YYYYMMDD-HHMMSS" with the time now, under a name that
// no earlier file has, with the permissions of `like`. Sets `copy` to the
// name. Adds the bytes copied to `hash` when given. Returns 0 or a code, and
// sets `step` to what failed.
int copyToStampedName(Disk& disk, const std::string& original, const char* suffix, const std::string& like,
                      std::string& copy, FileStep& step, ContentHash* hash = nullptr) {
  const std::tm when = localNow();
  NewNamedFile file(
      disk, [&](int attempt) { return stampedName(original, suffix, when, attempt); }, like);
  const int error = copyFile(disk, original, file, step, hash);
  if (error == 0) copy = file.path();
  return error;
}

// Keeps an earlier backup before a new one takes its name: copies it to
// "studentInfo.txt.bak-YYYYMMDD-HHMMSS", with the data file `path`'s
// permissions, and reports where. Returns false, reporting why, when it
// exists and cannot be kept.
bool keepEarlierBackup(Disk& disk, const std::string& path, const EventSink& events) {
  FileFacts earlier;
  if (disk.inspect(kBackupFileName, earlier) != 0 || !earlier.exists) return true;
  std::string copy;
  FileStep step = FileStep::kNone;
  if (const int error = copyToStampedName(disk, kBackupFileName, kEarlierBackupSuffix, path, copy, step)) {
    events({.kind = EventKind::kKeepBackupFailed, .step = step, .error = error});
    return false;
  }
  events({.kind = EventKind::kKeptEarlierBackup, .stored = copy});
  return true;
}

// Copies the data file `path`, as it is on disk, to the backup file, which
// gets the data file's permissions, after keeping an earlier backup. Reports
// how it went. Returns false when the backup was not made.
bool backUpDataFile(Disk& disk, const std::string& path, const EventSink& events) {
  if (!keepEarlierBackup(disk, path, events)) return false;
  AtomicFile backup(disk, kBackupFileName, path);
  FileStep step = FileStep::kNone;
  if (const int error = copyFile(disk, path, backup, step)) {
    events({.kind = EventKind::kBackupFailed, .step = step, .error = error});
    return false;
  }
  events({.kind = EventKind::kBackedUp});
  return true;
}

}  // namespace

int readFile(Node* head) { return readFile(head, *programRecordState().disk, programRecordState()); }

namespace {

// A stored word tells of the file's encoding by the readings its bytes, as
// kept, allow (`readingsOf`): one that a single reading can read rules the
// other out, and so does a Latin name that GB reads plainly wrong
// (`plainReading`: "José", which GB reads "Jos茅"); the others are weighed
// (`scoreWord`). ASCII and damage tell nothing. `settleEncoding`
// decides.

// A stored word that might not fit its field once converted, and the line
// it ended on, so that its cut can be told of.
struct LongWord {
  const Node* record;
  WordField field;
  long line;
};

// The words of the records loaded, by what they say of the file's
// encoding.
struct WordTally {
  long utf8Only = 0;                // words that show UTF-8 alone (see `plainReading`)
  long gbOnly = 0;                  // words that show GB alone
  long both = 0;                    // words both can read, while no word of one reading alone was seen
  ReadingScore score;               // of those words
  std::vector<LongWord> longWords;  // in list order
};

// Counts what `word`, not ASCII, the `field` of a record, shows in `tally`.
// Only what can still change the decision is looked at: once a word shows
// UTF-8 alone, another UTF-8 word is nothing new; once one shows GB alone,
// another that UTF-8 cannot read is nothing new, and a word of both counts
// only if it shows UTF-8 (a Latin name, see `plainReading`).
void countReadings(WordTally& tally, std::string_view word, WordField field) {
  if (!isUtf8(word)) {
    if (tally.gbOnly == 0 && hasGbForm(word)) ++tally.gbOnly;
    return;
  }
  if (tally.utf8Only > 0) return;
  if (!hasGbForm(word)) {
    ++tally.utf8Only;
    return;
  }
  if (tally.gbOnly > 0 && !hasAsciiLetter(word)) return;
  ReadingScore score;
  if (plainReading(word, field, score) == WordReadings::kUtf8Only) {
    ++tally.utf8Only;
  } else if (tally.gbOnly == 0) {
    ++tally.both;
    tally.score += score;
  }
}

// Counts `word`, the `field` of `record`, ending on `line`, in `tally`.
// Returns false when there is no memory to remember it.
bool tallyWord(WordTally& tally, const Node& record, const RecordField& field, std::string_view word,
               long line) {
  if (isAscii(word)) return true;
  // With words of both shown, the file is mixed and decided word by word.
  if (tally.utf8Only == 0 || tally.gbOnly == 0) countReadings(tally, word, field.wordField);
  // Converted either way, a word at most doubles: a two-byte UTF-8
  // character can take GB18030's four, and a few of GB18030's two-byte
  // codes stand for characters of four bytes in UTF-8.
  if (2 * word.size() < field.capacity) return true;
  try {
    tally.longWords.push_back({&record, field.wordField, line});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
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
// `gbEncoding`. Stops at the first read error, which `source` keeps, or
// when no memory is left.
ReadOutcome readRecords(Node* head, FileSource& source, TextEncoding gbEncoding, const EventSink& events) {
  TokenScanner scanner(source, gbEncoding, kBlockSize, NulBytes::kDamage, WordCut::kByWord);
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
    Node* node = new (std::nothrow) Node(scratch);
    if (node == nullptr) {
      outOfMemory = true;
      break;
    }
    node->next = nullptr;
    tail->next = node;
    tail = node;
    const bool tallied = forEachField([&](auto index) {
      constexpr RecordField field = kRecordFields[decltype(index)::value];
      if constexpr (field.kind != FieldKind::kWord) {
        return true;
      } else {
        const WordSpan& span = spans[static_cast<std::size_t>(field.wordField)];
        const std::string_view word(field.word(*node), span.size);
        return tallyWord(words, *node, field, word, span.line);
      }
    });
    if (!tallied) {
      outOfMemory = true;
      break;
    }
  }
  return {dropped, outOfMemory, std::move(words)};
}

// The encoding that the word `word`, a name or a sex (`field`), is taken to
// be in: its one reading's, or the likelier of both (the GB family's being
// `gb`, the one that even evidence gives `even`); nothing for ASCII and
// damage.
std::optional<TextEncoding> wordEncoding(std::string_view word, WordField field, TextEncoding gb,
                                         TextEncoding even) {
  switch (readingsOf(word)) {
    case WordReadings::kUtf8Only:
      return TextEncoding::kUtf8;
    case WordReadings::kGbOnly:
      return gb;
    case WordReadings::kBoth:
      return likelierEncoding(scoreWord(word, field), gb, even);
    case WordReadings::kAscii:
    case WordReadings::kNeither:
      break;
  }
  return std::nullopt;
}

// How the words of the fewer encoding of a mixed file are converted.
struct Conversion {
  TextEncoding from;  // the encoding of the words converted: UTF-8, or the GB family's
  TextEncoding to;    // the file's encoding
  TextEncoding gb;    // the GB family's for this console
  TextEncoding even;  // the one a word of even evidence is taken to be in
  const std::vector<LongWord>& longWords;
  std::size_t next = 0;  // the first of `longWords` not yet passed
  long converted = 0;
  std::vector<RecordEvent> cuts = {};  // of converted words, told after the file is
};

// Converts the word in `field` of `record` as `conversion` says, when it is
// taken to be in the encoding converted from and can be converted; cuts it
// at a whole character when it no longer fits.
void convertField(char* field, std::size_t capacity, WordField which, const Node& record,
                  Conversion& conversion, const EventSink& events) {
  const std::vector<LongWord>& longWords = conversion.longWords;
  const bool isLong = conversion.next < longWords.size() && longWords[conversion.next].record == &record &&
                      longWords[conversion.next].field == which;
  const long line = isLong ? longWords[conversion.next++].line : 0;
  const std::string_view word = fieldText(field, capacity);
  if (wordEncoding(word, which, conversion.gb, conversion.even) != conversion.from) return;
  const std::optional<std::string> converted = convertWord(word, conversion.from, conversion.to);
  if (!converted) return;  // no text of its encoding: kept as it is
  ++conversion.converted;
  const std::size_t keep = fitWord(*converted, capacity, conversion.to);
  std::memcpy(field, converted->data(), keep);
  field[keep] = '\0';
  if (keep == converted->size()) return;
  const RecordEvent cut{
      .kind = EventKind::kWordCut, .firstLine = line, .lastLine = line, .field = which, .stored = field};
  try {
    conversion.cuts.push_back(cut);
  } catch (const std::bad_alloc&) {
    events(cut);  // told at once, out of turn, rather than not at all
  }
}

// True when a word of the records after `head` that shows the encoding
// `conversion` converts from alone, converts. Words that one reading alone
// reads are tried first, which needs no weighing; then words of both that
// show it (`plainReading`).
bool anySureWordConverts(const Node* head, const Conversion& conversion) {
  const WordReadings sure = isGbFamily(conversion.from) ? WordReadings::kGbOnly : WordReadings::kUtf8Only;
  for (const bool weighed : {false, true}) {
    for (const Node* node = head->next; node != nullptr; node = node->next) {
      for (const RecordField& field : kRecordFields) {
        if (field.kind != FieldKind::kWord) continue;
        const std::string_view word = wordText(field, *node);
        WordReadings readings = readingsOf(word);
        if (weighed != (readings == WordReadings::kBoth)) continue;
        ReadingScore score;
        if (weighed) readings = plainReading(word, field.wordField, score);
        if (readings == sure && convertWord(word, conversion.from, conversion.to)) return true;
      }
    }
  }
  return false;
}

// Decides the encoding of the loaded file by its words (see `readFile`).
// When words that show one encoding alone (`countReadings`) show it to be
// partly UTF-8, partly GB, converts the words taken to be in the fewer's encoding into
// the more's, and reports it and the words it had to cut. Returns whether
// the file was such a mixed one; counts the cuts in `cuts`.
bool settleEncoding(Node* head, const WordTally& tally, RecordState& state, long& cuts) {
  const TextEncoding gb = gbFileEncoding(state.consoleEncoding);
  // Even evidence goes to the family of the encoding set, the one a new
  // file gets (`Terminal::newFileEncoding`): the console's on POSIX, where
  // a file is most likely the console's; GBK on Windows, whose files are
  // GBK whatever the console's code page.
  const TextEncoding even = isGbFamily(state.encoding) ? gb : TextEncoding::kUtf8;
  if (tally.utf8Only == 0 && tally.gbOnly == 0) {
    // Every word can be read both ways; with none but ASCII the encoding set stays.
    if (tally.both > 0) state.encoding = likelierEncoding(tally.score, gb, even);
    return false;
  }
  if (tally.gbOnly == 0) {
    state.encoding = TextEncoding::kUtf8;
    return false;
  }
  if (tally.utf8Only == 0) {
    state.encoding = gb;
    return false;
  }
  long utf8Words = 0;
  long gbWords = 0;
  for (const Node* node = head->next; node != nullptr; node = node->next) {
    for (const RecordField& field : kRecordFields) {
      if (field.kind != FieldKind::kWord) continue;
      const std::optional<TextEncoding> found =
          wordEncoding(wordText(field, *node), field.wordField, gb, even);
      if (found) ++(isGbFamily(*found) ? gbWords : utf8Words);
    }
  }
  const bool toUtf8 = utf8Words > gbWords || (utf8Words == gbWords && !isGbFamily(state.encoding));
  Conversion conversion{.from = toUtf8 ? gb : TextEncoding::kUtf8,
                        .to = toUtf8 ? TextEncoding::kUtf8 : gb,
                        .gb = gb,
                        .even = even,
                        .longWords = tally.longWords};
  state.encoding = conversion.to;
  // Words that show the fewer's encoding alone, none of which can be
  // converted, are damage, bytes of no character, not a second encoding:
  // the file is not mixed, and nothing of it is converted. (Words both
  // encodings read are then left alone too: a UTF-8 file whose "Zoë" or
  // Greek has the form of GB text must not be converted at every load.)
  if (!anySureWordConverts(head, conversion)) return false;
  for (Node* node = head->next; node != nullptr; node = node->next) {
    for (const RecordField& field : kRecordFields) {
      if (field.kind == FieldKind::kWord)
        convertField(field.word(*node), field.capacity, field.wordField, *node, conversion, state.events);
    }
  }
  state.events({.kind = EventKind::kMixedEncodings,
                .count = static_cast<std::uint64_t>(conversion.converted),
                .encoding = conversion.to});
  for (const RecordEvent& cut : conversion.cuts) state.events(cut);
  cuts += static_cast<long>(conversion.cuts.size());
  return true;
}

}  // namespace

int readFile(Node* head, Disk& disk, RecordState& state) {
  state.keepDataFile = false;
  state.utf16 = Utf16Order::kNone;
  state.utf16LineEnd = {};
  state.seen.reset();
  state.seenHash.reset();
  const EventSink& events = state.events;
  if (state.danglingLink) {
    state.keepDataFile = true;
    events({.kind = EventKind::kDanglingLink, .stored = state.dataPath});
    return 0;
  }
  FileFacts facts;
  if (disk.inspect(state.dataPath, facts) == 0) {
    state.seen = facts;
    state.seenAt = clockNow();
  }
  if (facts.exists && !facts.regular()) {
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
  ReadOutcome read = readRecords(head, source, gbFileEncoding(state.consoleEncoding), events);
  disk.close(handle);

  // A UTF-16 file's text is UTF-8 once read: there is no encoding to decide.
  state.utf16 = source.utf16();
  state.utf16LineEnd = source.lineEnd();
  if (state.utf16 != Utf16Order::kNone) state.encoding = TextEncoding::kUtf8;
  const bool mixed =
      state.utf16 == Utf16Order::kNone && settleEncoding(head, read.words, state, read.dropped);
  if (source.error() != 0 || read.outOfMemory) {
    state.keepDataFile = true;
    events({.kind = EventKind::kReadIncomplete, .error = read.outOfMemory ? ENOMEM : source.error()});
    return 1;
  }
  state.seenHash = source.hash();
  // The next save writes only what was loaded, in one encoding: keep the
  // text as it was.
  if ((read.dropped > 0 || mixed) && !backUpDataFile(disk, state.dataPath, events)) state.keepDataFile = true;
  return 1;
}

int saveFile(Node* head) { return saveFile(head, *programRecordState().disk, programRecordState()); }

namespace {

// Formats the records after `head`, one line each ending in `lineEnd`, and
// hands them to `out(data, size)` in blocks; stops at the first block `out`
// refuses. Returns 0 or what `out` returned.
template <typename Out>
int formatRecords(const Node* head, std::string_view lineEnd, Out&& out) {
  // One line is at most its fields, a space between each two and a line end.
  constexpr std::size_t kMaxLine = maxFieldBytes(1) + (kFieldCount - 1) + 2;
  std::unique_ptr<char[]> block(new char[kBlockSize]);
  char* const begin = block.get();
  char* cursor = begin;
  for (const Node* node = head->next; node != nullptr; node = node->next) {
    cursor = writeFields(cursor, *node, writeBytes, [](char* out, std::size_t) {
      *out = ' ';
      return out + 1;
    });
    cursor = writeBytes(cursor, lineEnd);
    if (static_cast<std::size_t>(kBlockSize - (cursor - begin)) < kMaxLine) {
      if (const int error = out(begin, static_cast<std::size_t>(cursor - begin))) return error;
      cursor = begin;
    }
  }
  if (cursor != begin) return out(begin, static_cast<std::size_t>(cursor - begin));
  return 0;
}

// Formats the records after `head` as the data file holds them, handing
// them to `out(data, size)` as `formatRecords` does: as they are, with the
// disk's line ends; or, for a UTF-16 file, in UTF-16 after its mark, with
// the line end it had. Returns 0 or what `out` returned.
template <typename Out>
int formatFile(const Node* head, const Disk& disk, const RecordState& state, Out&& out) {
  if (state.utf16 == Utf16Order::kNone) return formatRecords(head, disk.lineEnd(), out);
  std::string units(utf16Mark(state.utf16));
  units.reserve(kBlockSize * 2 + 4);  // two bytes a unit for each byte of UTF-8 at most
  const std::string_view lineEnd = state.utf16LineEnd.empty() ? disk.lineEnd() : state.utf16LineEnd;
  bool markWritten = false;
  const int error = formatRecords(head, lineEnd, [&](const char* data, std::size_t size) {
    appendUtf16(std::string_view(data, size), state.utf16, units);
    markWritten = true;
    const int refused = out(units.data(), units.size());
    units.clear();
    return refused;
  });
  if (error != 0 || markWritten) return error;
  return out(units.data(), units.size());  // no records: the mark alone
}

// Reports the failure of a save and remembers it for the end of the run,
// which tries the save once more.
void reportFailure(RecordState& state, RecordEvent event) {
  event.stored = {};
  state.failedSave = event;
  state.events(event);
}

// Sets `hash` to the hash of the file `path` as it is now. Returns 0 or a
// code.
int hashFile(Disk& disk, const std::string& path, std::uint64_t& hash) {
  FileHandle in = -1;
  if (const int error = disk.openForRead(path, in)) return error;
  ContentHash content;
  const std::unique_ptr<char[]> block(new char[kBlockSize]);
  int error = 0;
  for (;;) {
    std::size_t got = 0;
    error = disk.read(in, block.get(), kBlockSize, got);
    if (error != 0 || got == 0) break;
    content.add(block.get(), got);
  }
  disk.close(in);
  if (error == 0) hash = content.value();
  return error;
}

// How long after a file was last seen a change to it may still leave the
// same modification time: file systems take the time from a clock that
// moves in ticks (about 16 ms on Windows, up to 10 ms on Linux, 10 ms on
// exFAT), with room to spare for a file server's clock.
constexpr std::int64_t kTimeSlack = std::int64_t{100} * 1000 * 1000;
constexpr std::int64_t kSecond = std::int64_t{1000} * 1000 * 1000;

// True when a file last seen as `seen`, at `seenAt`, may have been changed
// since without its modification time showing it: its times are whole
// seconds (a file system that keeps no finer ones, FAT's two seconds
// among them), or it was seen within a tick of its last change.
bool timesMayHideAChange(const FileFacts& seen, std::int64_t seenAt) {
  return seen.modified % kSecond == 0 || seenAt - seen.modified < kTimeSlack;
}

// True when the data file, as `now` describes it, may hold something other
// than what this run last read or wrote: judged by its content, read again
// when its facts differ or cannot tell.
bool changedBehindTheProgramsBack(Disk& disk, const RecordState& state, const FileFacts& now) {
  if (!now.exists || !state.seen.has_value()) return false;
  const bool sameFacts = now.sameVersion(*state.seen);
  if (sameFacts && !timesMayHideAChange(*state.seen, state.seenAt)) return false;
  if (!state.seenHash.has_value()) return !sameFacts;  // nothing to compare the content with
  std::uint64_t hash = 0;
  if (hashFile(disk, state.dataPath, hash) != 0) return !sameFacts;
  return hash != *state.seenHash;
}

// The refusal: a run that must keep the data file as it is saves nothing.
bool refuseSave(RecordState& state) {
  if (!state.keepDataFile) return false;
  state.failedSave.reset();  // a refused save is not tried again
  state.events({.kind = EventKind::kSaveRefused});
  return true;
}

// The inspection: sets `now` to what the data file is. Returns false, having
// reported it, when the file is one this user may not write, or no plain
// file.
bool inspectForSave(Disk& disk, RecordState& state, FileFacts& now) {
  if (disk.inspect(state.dataPath, now) != 0) now = FileFacts{};  // let the save itself find what is wrong
  // A folder, FIFO, device or socket that took the file's place during the
  // run is no version of it, and a rename would replace what it is.
  if (now.exists && !now.regular()) {
    reportFailure(state, {.kind = EventKind::kSaveFailed,
                          .step = FileStep::kReplace,
                          .error = now.kind == FileKind::kFolder ? EISDIR : kErrorNotRegularFile});
    return false;
  }
  if (now.exists && now.writeError != 0) {
    reportFailure(state,
                  {.kind = EventKind::kSaveFailed, .step = FileStep::kWriteAccess, .error = now.writeError});
    return false;
  }
  return true;
}

// Keeps the other version: when another program has changed the data file
// since this run last read or wrote it, copies that version to
// "studentInfo.txt.changed-YYYYMMDD-HHMMSS" first, which then counts as
// seen. Returns false, having reported it, when the copy cannot be made.
bool keepOtherVersion(Disk& disk, RecordState& state, const FileFacts& now) {
  if (!changedBehindTheProgramsBack(disk, state, now)) return true;
  std::string copy;
  FileStep step = FileStep::kNone;
  ContentHash copied;
  if (const int error =
          copyToStampedName(disk, state.dataPath, kChangedSuffix, state.dataPath, copy, step, &copied)) {
    reportFailure(state, {.kind = EventKind::kKeepOtherFailed, .step = step, .error = error});
    return false;
  }
  state.events({.kind = EventKind::kKeptOtherVersion, .stored = copy});
  state.seen = now;
  state.seenAt = clockNow();
  state.seenHash = copied.value();
  return true;
}

// Why the existing data file described by `facts` must be written in place,
// if it must: a new file renamed over it would not be the same file.
std::optional<InPlaceReason> inPlaceReason(const FileFacts& facts) {
  if (!facts.exists || !facts.regular()) return std::nullopt;
  if (facts.links > 1) return InPlaceReason::kLinks;
  if (!facts.ownerGivable) return InPlaceReason::kOwner;
  if (!facts.folderTakesNewFile) return InPlaceReason::kFolder;
  return std::nullopt;
}

// Replaces the data file whole with the records after `head`, adding what it
// writes to `written`. Returns false, having reported it, when it failed;
// or, reporting nothing, with `inPlace` set when the file exists
// (`fileExists`) and has an access list that no new file here can be
// given: writing it in place keeps the list.
bool replaceWhole(const Node* head, Disk& disk, RecordState& state, bool fileExists, ContentHash& written,
                  std::optional<InPlaceReason>& inPlace) {
  AtomicFile file(disk, state.dataPath, state.dataPath);
  int error = file.open();
  if (error == kErrorAclNotKept && fileExists) {
    inPlace = InPlaceReason::kAcl;
    return false;
  }
  if (error == 0) {
    error = formatFile(head, disk, state, [&file, &written](const char* data, std::size_t size) {
      written.add(data, size);
      return file.write(data, size);
    });
  }
  if (error == 0) error = file.commit();
  if (error != 0) {
    reportFailure(state, {.kind = EventKind::kSaveFailed, .step = file.failedStep(), .error = error});
    return false;
  }
  return true;
}

// Writes the records after `head` over the bytes of the data file, which
// `now` describes, saying once a run why (`reason`); adds what it writes to
// `written`. Returns false, having reported it, when it failed.
bool writeWholeInPlace(const Node* head, Disk& disk, RecordState& state, const FileFacts& now,
                       InPlaceReason reason, ContentHash& written) {
  if (!state.toldInPlace) {
    state.toldInPlace = true;
    state.events({.kind = EventKind::kNotAtomic, .reason = reason});
  }
  std::string content;
  int error = 0;
  try {
    content.reserve(now.size + kBlockSize);
    error = formatFile(head, disk, state, [&content](const char* data, std::size_t size) {
      content.append(data, size);
      return 0;
    });
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (error != 0) {
    reportFailure(state, {.kind = EventKind::kSaveFailed, .step = FileStep::kWrite, .error = error});
    return false;
  }
  const InPlaceResult result = writeInPlace(disk, state.dataPath, content, now.size);
  if (result.error != 0) {
    reportFailure(state, {.kind = result.touched ? EventKind::kSaveFailedInPlace : EventKind::kSaveFailed,
                          .step = result.step,
                          .error = result.error});
    if (result.touched) {
      state.seen.reset();  // what the file holds now is no version of anyone's
      state.seenHash.reset();
    }
    return false;
  }
  written.add(content.data(), content.size());
  return true;
}

// Remembers what was saved: the file as it is now, and the hash of what was
// written to it, by which the next save judges whether anyone changed it.
void rememberSaved(Disk& disk, RecordState& state, const ContentHash& written) {
  FileFacts saved;
  if (disk.inspect(state.dataPath, saved) == 0) {
    state.seen = saved;
    state.seenAt = clockNow();
    state.seenHash = written.value();
  } else {
    state.seen.reset();
    state.seenHash.reset();
  }
  state.failedSave.reset();
  state.unsavedChanges = 0;  // every change so far is in the file
}

}  // namespace

int saveFile(Node* head, Disk& disk, RecordState& state) {
  ++state.unsavedChanges;  // until this save succeeds
  if (refuseSave(state)) return 0;
  FileFacts now;
  if (!inspectForSave(disk, state, now)) return 0;
  if (!keepOtherVersion(disk, state, now)) return 0;
  ContentHash written;
  std::optional<InPlaceReason> inPlace = inPlaceReason(now);
  bool saved = !inPlace && replaceWhole(head, disk, state, now.exists, written, inPlace);
  if (inPlace) saved = writeWholeInPlace(head, disk, state, now, *inPlace, written);
  if (!saved) return 0;
  rememberSaved(disk, state, written);
  return 1;
}

int retryFailedSave(Node* head) {
  // With no disk given no save was made, so none can have failed.
  RecordState& state = programRecordState();
  return state.disk == nullptr ? 0 : retryFailedSave(head, *state.disk, state);
}

int retryFailedSave(Node* head, Disk& disk, RecordState& state) {
  if (!state.failedSave.has_value()) return 0;
  // The same failure again is not said again: its line is already there.
  struct Filter {
    EventSink next;
    RecordEvent failure;
  } filter{state.events, *state.failedSave};
  state.events = EventSink{[](void* context, const RecordEvent& event) {
                             const Filter& f = *static_cast<const Filter*>(context);
                             const bool same = event.kind == f.failure.kind && event.step == f.failure.step &&
                                               event.error == f.failure.error;
                             if (!same) f.next(event);
                           },
                           &filter};
  --state.unsavedChanges;  // the retry is no change of its own
  const int saved = saveFile(head, disk, state);
  state.events = filter.next;
  return saved;
}
