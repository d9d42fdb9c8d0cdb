// The console primitives through which every screen talks to the user.
// Output is buffered and flushed before the program waits for input, before
// a warning and at exit, so every prompt is visible when an answer is due.
// Input is one stream of whitespace-separated tokens; answers may be typed
// ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/texts.h"

/// How a text is printed, and so how it is printed again when an answer has
/// to be asked for once more.
struct Prompt {
  text::Id text;  ///< the program's own text
  bool endsLine;  ///< true for a line (text and line end), false for a prompt (text alone)
};

/// Prepares the console: finds out which encoding it is in, makes that the
/// encoding of stored words, converts the program's texts into it, and routes
/// the record layer's warnings to standard error through it. Call once at
/// start-up, before anything is printed or read. Calling it again starts a
/// new session in the same process (tests and the fuzzer run many): input
/// read ahead, the end of the input and output not yet written are forgotten.
void initConsole();

/// Blanks the console and puts the cursor at its top when output is a
/// terminal; writes nothing otherwise.
void clearScreen();

/// Returns the text `id` as the console shows it, for output assembled
/// elsewhere; valid for the whole run.
std::string_view shownText(text::Id id);

/// Prints the text `id` followed by a line end.
void printLine(text::Id id);

/// Prints the text `id` alone; the answer is typed on the same line.
void printPrompt(text::Id id);

/// Prints `prompt` as a line or as a prompt, as it says.
void print(const Prompt& prompt);

/// Prints stored bytes (names, sexes, formatted rows) exactly as they are.
void printBytes(std::string_view bytes);

/// Writes everything printed so far to standard output.
void flushOutput();

/// Reads one 32-bit integer. A token that is not one, or does not fit, is
/// dropped with the rest of its line, the user is told a whole number is
/// wanted, `again` is printed once more and the read is retried. Returns the
/// number, or nothing when the input has ended.
std::optional<std::int32_t> readInt(const Prompt& again);

/// Reads one word into `field` of `capacity` bytes (NUL-terminated). A word
/// that does not fit is cut at a whole character, the rest of it dropped,
/// and the user told. Returns false when the input has ended.
bool readWord(char* field, std::size_t capacity);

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
bool inputEnded();
