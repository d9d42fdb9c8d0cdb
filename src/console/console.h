// The console primitives through which every screen talks to the user, and
// the session they work in. Output is buffered and flushed before the
// program waits for input, before a message on standard error and at the
// end, so every prompt is visible when an answer is due. Input is one stream
// of whitespace-separated tokens; answers may be typed ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "console/texts.h"
#include "records/record_state.h"

/// How a text is printed, and so how it is printed again when an answer has
/// to be asked for once more.
struct Prompt {
  text::Id text;  ///< the program's own text
  bool endsLine;  ///< true for a line (text and line end), false for a prompt (text alone)
};

/// One session at the console: the output not yet written, the input read
/// ahead, the end of the input, and the program's texts in the console's
/// encoding, serving one record state. Making one asks `terminal` which
/// encoding it is in, converts the texts into it, and sets the record state
/// it is handed (the program's, `programRecordState()`, which the screens'
/// loads and saves use) to cut typed words in that encoding, to give a new
/// data file the system's home encoding, and to send its events to standard
/// error, worded in it. While a session lives, the functions below print
/// and read through it; one lives at a time (the program has one, tests and
/// the fuzzer one per session they run).
class ConsoleSession {
 public:
  ConsoleSession(Terminal& terminal, RecordState& records);
  /// Writes what is still unwritten, and takes the record state's sink
  /// away: it points at this session.
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  /// What a session holds; defined with the functions that use it.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

/// Blanks the console and puts the cursor at its top when output is a
/// terminal; writes nothing otherwise.
void clearScreen();

/// Returns the text `id` as the console shows it, for output assembled
/// elsewhere; valid while the session lives.
std::string_view shownText(text::Id id);

/// The program's texts as the console shows them (`shownText`'s table), for
/// the words that assemble them; valid while the session lives.
const text::Table& shownTexts();

/// Prints the text `id` followed by a line end.
void printLine(text::Id id);

/// Prints the text `id` alone; the answer is typed on the same line.
void printPrompt(text::Id id);

/// Prints `prompt` as a line or as a prompt, as it says.
void print(const Prompt& prompt);

/// Prints bytes exactly as they are: formatted rows, and stored words
/// already made into the console's encoding by `shownWord`.
void printBytes(std::string_view bytes);

/// Prints `bytes`, a block of many lines assembled by the caller, as
/// `printBytes` does, but in a write of its own (after the output before
/// it) rather than copied into the output not yet written.
void printBlock(std::string_view bytes);

/// The most bytes a stored word takes once shown, for each byte it takes
/// in the data file: a byte of no character becomes a four-byte
/// replacement in GB18030.
constexpr std::size_t kShownBytesPerStoredByte = 4;

/// Returns the stored word `stored` (a name or a sex, in the data file's
/// encoding) as the console shows it (see `showWord`): the bytes themselves
/// when the two encodings agree on them, else a converted copy that is
/// valid until the next call.
std::string_view shownWord(std::string_view stored);

/// Returns `utf8`, UTF-8 text assembled by the caller from the program's
/// texts (`text::kUtf8`) and stored words shown in UTF-8, in the console's
/// encoding; a character that encoding lacks is shown as a replacement
/// ("?" in GBK).
std::string shownUtf8(std::string_view utf8);

/// True when, with the data file's encoding and the console's as they are
/// now, `shownWord` gives every stored word back as it is: output may then
/// copy stored words without asking it.
bool storedWordsShowAsStored();

/// Writes everything printed so far to standard output.
void flushOutput();

/// Writes `line`, already in the console's encoding, and a line end on
/// standard error, after the output printed before it.
void printErrorLine(std::string_view line);

/// Before an end with a message on standard error: when the program's
/// console window would close as it ends, waits for Enter (see
/// `Terminal::holdConsole`).
void holdWindowUntilEnter();

/// Reads one 32-bit integer. A token that is not one, or does not fit, is
/// dropped with the rest of its line, the user is told a whole number is
/// wanted, `again` is printed once more and the read is retried. Returns the
/// number, or nothing when the input has ended.
std::optional<std::int32_t> readInt(const Prompt& again);

/// Reads one word into `field` of `capacity` bytes (NUL-terminated), in the
/// data file's encoding: a word typed in an encoding of the other family
/// is converted first. A word that does not fit is cut at a whole character
/// of the file's encoding, the rest of it dropped, and the user told (the
/// word as kept shown back). A word that is not text of the console's
/// encoding is refused: the user is told, `again` printed once more and
/// the read retried. Returns false when the input has ended.
bool readWord(char* field, std::size_t capacity, const Prompt& again);

/// Prints `prompt` (text alone) and reads an integer as `readInt` does,
/// printing the prompt again when it must ask again. Returns the number, or
/// nothing when the input has ended.
std::optional<std::int32_t> askInt(text::Id prompt);

/// As `askInt(prompt)`, storing the number in `field`; `field` is left as
/// it was when the input has ended. Returns false when it has.
bool askIntInto(text::Id prompt, std::int32_t& field);

/// Prints `prompt` (text alone) and reads a word into `field` as `readWord`
/// does. Returns false when the input has ended.
bool askWord(text::Id prompt, char* field, std::size_t capacity);

/// Returns true once the input has ended; from then on the program stops.
/// An interruption (`Terminal::catchInterruptions`) and a failed write to
/// standard output end it too. On a terminal, an end that left the last
/// line at a prompt finishes that line.
bool inputEnded();

/// Prints the text `id` as a line when an interruption ended the input and
/// output is a terminal: what the interruption left undone, for the user
/// who pressed the key.
void printIfInterrupted(text::Id id);

/// Ends the run, whichever way it ended: writes the rest of the output,
/// tries once more a save of the list that failed (`retryFailedSave`) and,
/// when changes of the run are still not in the data file (their saves
/// failed or were refused, and none succeeded since), says how many as the last line
/// on standard error and lets the console hold it (`Terminal::holdConsole`).
/// Returns the exit status: 1 for unsaved changes; else the status of the
/// interruption that ended the input; else 1 when a write to standard
/// output failed; else 0.
int endRun();
