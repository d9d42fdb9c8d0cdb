#include "console/console.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/event_text.h"
#include "records/byte_source.h"
#include "records/data_file.h"
#include "records/record_list.h"
#include "records/record_state.h"
#include "records/text_codec.h"
#include "records/token_scanner.h"
#include "records/word_fit.h"

namespace {

// Output waits until the program is about to wait for input, to write a
// message, or to end; a large listing thus goes out in large writes.
constexpr std::size_t kFlushAt = std::size_t{64} * 1024;

// Standard input, with the output flushed before every wait for it.
class InputSource final : public ByteSource {
 public:
  explicit InputSource(ConsoleSession::State& session) : session_(session) {}
  std::size_t read(char* buffer, std::size_t capacity) override;

 private:
  ConsoleSession::State& session_;
};

}  // namespace

struct ConsoleSession::State {
  State(Terminal& console, RecordState& served)
      : terminal(console),
        records(served),
        encoding(console.outputEncoding()),
        inputEncoding(console.inputEncoding()),
        input(*this),
        scanner(input, inputEncoding, 4096) {
    pending.reserve(kFlushAt + 4096);
    // When any text cannot be converted, every text stays UTF-8, so that
    // the screens never mix two encodings.
    for (std::size_t id = 0; id < text::kCount; ++id) {
      std::optional<std::string> converted = terminal.convertFromUtf8(text::kUtf8[id], encoding);
      if (!converted) {
        for (std::size_t each = 0; each < text::kCount; ++each) shown[each] = text::kUtf8[each];
        break;
      }
      shown[id] = std::move(*converted);
    }
  }

  void append(std::string_view bytes) {
    if (bytes.empty()) return;
    pending.append(bytes);
    lastByte = bytes.back();
    if (pending.size() >= kFlushAt) flush();
  }

  // Writes `line`, in the console's encoding, and a line end on standard
  // error at once; callers flush the output before it first.
  void writeErrorLine(std::string_view line) {
    std::string bytes(line);
    bytes.push_back('\n');
    terminal.writeError(bytes.data(), bytes.size());
  }

  // Writes `bytes` to standard output now. At the first write that fails,
  // says so on standard error and ends the input; later output is dropped.
  void write(std::string_view bytes) {
    if (!outputFailed && !terminal.writeOutput(bytes.data(), bytes.size())) {
      outputFailed = true;
      ended = true;
      writeErrorLine(shown[text::kOutputFailed]);
    }
  }

  // Writes the pending output.
  void flush() {
    if (pending.empty()) return;
    write(pending);
    pending.clear();
  }

  // Writes the pending output and then `bytes`, a large block, as it is.
  void appendBlock(std::string_view bytes) {
    if (bytes.empty()) return;
    flush();
    lastByte = bytes.back();
    write(bytes);
  }

  // Ends the input, noting whether an interruption ended it; on a terminal
  // whose last line the program left unfinished (at a prompt), ends it, so
  // that whatever follows, and the shell after the program, starts afresh.
  void endInput() {
    if (ended) return;
    ended = true;
    interruptStatus = terminal.interruption();
    if (terminal.outputIsTerminal() && lastByte != '\n') append("\n");
    flush();
  }

  // Returns true once the input has ended or been interrupted.
  bool stopped() {
    if (!ended && terminal.interruption()) endInput();
    return ended;
  }

  // Writes one event of the record layer as a line on standard error, after
  // the output before it. A word of the data file in it is shown in the
  // console's encoding; it is told of while the file is read, before the
  // file's encoding is known, so the word's own form says which it is in.
  static void report(void* context, const RecordEvent& event) {
    State& session = *static_cast<State*>(context);
    session.flush();
    if (event.kind == EventKind::kWordCut) {
      const TextEncoding stored =
          isUtf8(event.stored) ? TextEncoding::kUtf8 : gbFileEncoding(session.inputEncoding);
      const std::string word = showWord(event.stored, stored, session.encoding);
      RecordEvent shown = event;
      shown.stored = word;
      session.writeErrorLine(eventText(shown, session.shown));
      return;
    }
    session.writeErrorLine(eventText(event, session.shown));
  }

  Terminal& terminal;
  RecordState& records;              // the record state this session serves
  const TextEncoding encoding;       // of the console's output: texts and shown words
  const TextEncoding inputEncoding;  // of what is typed
  std::string shownWord;             // the last stored word converted for showing
  text::Table shown;                 // the program's texts as the console shows them
  std::string pending;               // output not yet written
  InputSource input;
  TokenScanner scanner;
  bool ended = false;    // the input has ended: ask no more
  char lastByte = '\n';  // the last byte printed, '\n' when the line is fresh
  bool outputFailed = false;
  std::optional<int> interruptStatus;  // the exit status of the interruption that ended the input
};

namespace {

// The session that the console primitives work in.
ConsoleSession::State* current = nullptr;

ConsoleSession::State& session() { return *current; }

std::size_t InputSource::read(char* buffer, std::size_t capacity) {
  session_.flush();
  if (session_.ended) return 0;  // the output failed: the run ends here
  return session_.terminal.readInput(buffer, capacity);
}

}  // namespace

ConsoleSession::ConsoleSession(Terminal& terminal, RecordState& records)
    : state_(std::make_unique<State>(terminal, records)) {
  current = state_.get();
  // A data file yet to be made gets the system's home encoding; one of the
  // GB family is kept in the console's own when that is of the family too.
  records.consoleEncoding = state_->inputEncoding;
  records.encoding =
      isGbFamily(terminal.newFileEncoding()) ? gbFileEncoding(state_->inputEncoding) : TextEncoding::kUtf8;
  records.events = EventSink{&State::report, state_.get()};
}

ConsoleSession::~ConsoleSession() {
  state_->flush();
  state_->records.events = EventSink{};  // it points at this session
  current = nullptr;
}

void clearScreen() {
  if (!session().terminal.outputIsTerminal()) return;
  session().flush();
  session().terminal.clearTerminal();
  session().lastByte = '\n';  // the cursor is at the start of the top line
}

std::string_view shownText(text::Id id) { return session().shown[id]; }

const text::Table& shownTexts() { return session().shown; }

void printLine(text::Id id) {
  session().append(session().shown[id]);
  session().append("\n");
}

void printPrompt(text::Id id) { session().append(session().shown[id]); }

void print(const Prompt& prompt) {
  if (prompt.endsLine) {
    printLine(prompt.text);
  } else {
    printPrompt(prompt.text);
  }
}

void printBytes(std::string_view bytes) { session().append(bytes); }

void printBlock(std::string_view bytes) { session().appendBlock(bytes); }

std::string_view shownWord(std::string_view stored) {
  ConsoleSession::State& console = session();
  const TextEncoding file = console.records.encoding;
  if (showsAsStored(stored, file, console.encoding)) return stored;
  console.shownWord = showWord(stored, file, console.encoding);
  return console.shownWord;
}

std::string shownUtf8(std::string_view utf8) {
  return showWord(utf8, TextEncoding::kUtf8, session().encoding);
}

bool storedWordsShowAsStored() {
  const ConsoleSession::State& console = session();
  return everyWordShowsAsStored(console.records.encoding, console.encoding);
}

void flushOutput() { session().flush(); }

void printErrorLine(std::string_view line) {
  session().flush();
  session().writeErrorLine(line);
}

void holdWindowUntilEnter() {
  session().flush();
  session().terminal.holdConsole();
}

std::optional<std::int32_t> readInt(const Prompt& again) {
  ConsoleSession::State& console = session();
  while (!console.stopped()) {
    std::int32_t value = 0;
    switch (console.scanner.readInt(value)) {
      case ScanResult::kOk:
        return value;
      case ScanResult::kEnd:
        console.endInput();
        break;
      case ScanResult::kNotANumber:
      case ScanResult::kOutOfRange:
      case ScanResult::kNul:  // never here: NULs typed are whitespace
        if (!console.scanner.skipLine()) {
          console.endInput();  // nothing more will come: ask no more
          break;
        }
        printLine(text::kWantWholeNumber);
        print(again);
        break;
    }
  }
  return std::nullopt;
}

namespace {

// Reads a word typed in an encoding of the data file's family: its bytes are
// stored as they come, cut as the console would cut them. Returns what the
// scanner found, or kNotANumber when what was kept is not text of the
// console's encoding: stored, it would make the file read as another.
// `cut` tells whether the word was cut.
ScanResult readStoredWord(ConsoleSession::State& console, char* field, std::size_t capacity, bool& cut) {
  // Read apart, so that a refused word leaves the field as it was.
  std::string typed(capacity, '\0');
  const ScanResult result = console.scanner.readWord(typed.data(), capacity, cut);
  if (result != ScanResult::kOk) return result;
  if (!isTextOf(typed.c_str(), console.inputEncoding)) return ScanResult::kNotANumber;
  std::char_traits<char>::copy(field, typed.data(), capacity);
  return result;
}

// Reads a word typed in an encoding of the other family and stores it in
// the data file's: converted first, then cut at a whole character of the
// file's encoding. Returns kNotANumber when what was typed is not text of
// the console's encoding, and nothing is stored.
ScanResult readConvertedWord(ConsoleSession::State& console, TextEncoding file, char* field,
                             std::size_t capacity, bool& cut) {
  // No character takes more than half again as many bytes typed as stored
  // (UTF-8's three for GBK's two), so twice the field's size is always
  // enough to fill it, and to see that a longer word does not fit.
  std::string typed(capacity * 2 + 8, '\0');
  bool typedCut = false;
  const ScanResult result = console.scanner.readWord(typed.data(), typed.size(), typedCut);
  if (result != ScanResult::kOk) return result;
  typed.resize(std::char_traits<char>::length(typed.data()));
  const std::optional<std::string> stored = convertWord(typed, console.inputEncoding, file);
  if (!stored) return ScanResult::kNotANumber;
  const std::size_t keep = fitWord(*stored, capacity, file);
  stored->copy(field, keep);
  field[keep] = '\0';
  cut = typedCut || keep < stored->size();
  return ScanResult::kOk;
}

}  // namespace

bool readWord(char* field, std::size_t capacity, const Prompt& again) {
  ConsoleSession::State& console = session();
  while (!console.stopped()) {
    const TextEncoding file = console.records.encoding;
    bool cut = false;
    const ScanResult result = sameFamily(console.inputEncoding, file)
                                  ? readStoredWord(console, field, capacity, cut)
                                  : readConvertedWord(console, file, field, capacity, cut);
    if (result == ScanResult::kEnd) {
      console.endInput();
      return false;
    }
    if (result == ScanResult::kOk) {
      if (cut) {
        printPrompt(text::kWordCut);
        printBytes(shownWord(field));
        printBytes("\n");
      }
      return true;
    }
    printLine(text::kWordNotText);
    print(again);
  }
  return false;
}

std::optional<std::int32_t> askInt(text::Id prompt) {
  const Prompt ask{prompt, false};
  print(ask);
  return readInt(ask);
}

bool askIntInto(text::Id prompt, std::int32_t& field) {
  const std::optional<std::int32_t> value = askInt(prompt);
  if (value) field = *value;
  return value.has_value();
}

bool askWord(text::Id prompt, char* field, std::size_t capacity) {
  const Prompt ask{prompt, false};
  print(ask);
  return readWord(field, capacity, ask);
}

bool inputEnded() { return session().ended; }

void printIfInterrupted(text::Id id) {
  const ConsoleSession::State& console = session();
  if (console.interruptStatus && console.terminal.outputIsTerminal()) printLine(id);
}

int endRun() {
  ConsoleSession::State& console = session();
  console.flush();
  // A save that failed (for want of space, say) may succeed now that the
  // user has had time to see to it; a new failure is said, the same one not.
  RecordState& records = console.records;
  // With no disk given no save was made, so none can have failed.
  if (records.disk != nullptr) retryFailedSave(&List, *records.disk, records);
  const long unsaved = records.ledger.unsavedChanges;
  if (unsaved > 0) {
    console.writeErrorLine(unsavedChangesText(unsaved, console.shown));
    console.terminal.holdConsole();
  }
  if (unsaved > 0) return 1;
  // What ended the input decides: an interruption, or a failed write (one
  // that failed only as an interruption ended the run does not count).
  if (console.interruptStatus) return *console.interruptStatus;
  return console.outputFailed ? 1 : 0;
}
