// The few things the console needs from the operating system: the program's
// arguments and the system's habits for them, raw bytes in and out, whether
// output is a terminal, how to clear one, which encodings its bytes are in
// and how to convert the program's texts into that encoding, and the
// interruptions that end a run. Each platform implements them in a file of
// its own; tests put a terminal in memory in their place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/text_encoding.h"

/// The keys that end the input at a console, which the usage names.
enum class EndOfInputKeys {
  kCtrlD,          ///< Ctrl+D at the start of a line (POSIX terminals)
  kCtrlZThenEnter  ///< Ctrl+Z, then Enter (Windows consoles)
};

/// The program's standard streams and its console.
class Terminal {
 public:
  virtual ~Terminal() = default;

  /// Returns the program's arguments after its name: on POSIX systems the
  /// bytes of `argv[1]` onwards as they are; on Windows those of the wide
  /// command line, in UTF-8, so that every character of a folder's name
  /// survives whatever the code pages.
  virtual std::vector<std::string> arguments(int argc, const char* const* argv) = 0;

  /// Returns the system's own option that asks a program for its usage,
  /// beside -h and --help: "/?" on Windows; empty, none, on POSIX systems.
  virtual std::string_view systemHelpOption() = 0;

  /// Returns the keys that end the input at this system's consoles.
  virtual EndOfInputKeys endOfInputKeys() = 0;

  /// Returns `text`, which the system gave (an argument, a path), as the
  /// console shows it: on POSIX systems its bytes as they are, which the
  /// system keeps in the user's own encoding; on Windows, where the program
  /// takes them in UTF-8 (`arguments`, `Disk`), converted into
  /// `outputEncoding` as the program's own texts are, a character that
  /// encoding lacks shown as a replacement.
  virtual std::string shownSystemText(std::string_view text) = 0;

  /// Returns true when standard output is a terminal (a console on
  /// Windows): only then is it cleared. Asked once, when the object is made.
  virtual bool outputIsTerminal() = 0;

  /// Writes all `size` bytes to standard output, each line end as the
  /// system's text files end a line. Returns false when it cannot.
  virtual bool writeOutput(const char* data, std::size_t size) = 0;

  /// Writes all `size` bytes, in `outputEncoding`, to standard error as
  /// `writeOutput` does; on Windows converted into standard error's own
  /// encoding when that is another (see `outputEncoding`). Returns false
  /// when it cannot.
  virtual bool writeError(const char* data, std::size_t size) = 0;

  /// Reads what standard input has ready, up to `capacity` bytes, waiting
  /// for at least one. Returns how many; 0 when the input has ended or
  /// failed, or an interruption has come, and from then on.
  virtual std::size_t readInput(char* buffer, std::size_t capacity) = 0;

  /// From now on, catches the interruptions that end a run instead of
  /// letting them end the process: SIGINT, SIGTERM and SIGHUP on POSIX
  /// systems (those not ignored when the program started), and on Windows
  /// Ctrl+C, Ctrl+Break, the console's closing, logoff and shutdown. What
  /// the program is doing runs on (a save to its end) until it next waits
  /// for input, which then ends. Call once, from the thread that reads.
  virtual void catchInterruptions() = 0;

  /// Returns the exit status an interruption that has come asks for: 128
  /// plus the signal's number on POSIX systems, STATUS_CONTROL_C_EXIT on
  /// Windows. Nothing while none has come.
  virtual std::optional<int> interruption() = 0;

  /// When the console goes away as soon as the program ends, so that its
  /// last lines could not be read (on Windows: the program is the only
  /// process of its console, and the console is not already closing),
  /// waits until Enter is pressed or the input ends. Otherwise returns at
  /// once.
  virtual void holdConsole() = 0;

  /// Blanks the terminal and puts the cursor at its top. Call only when
  /// `outputIsTerminal()`, with earlier output already written. A terminal
  /// that cannot be cleared is left as it is.
  virtual void clearTerminal() = 0;

  /// The encoding of the bytes `writeOutput` and `writeError` take, asked
  /// of the system once: the codeset of the user's locale on POSIX systems.
  /// On Windows, UTF-8 when standard output is a console (the terminal
  /// converts what it writes there); else the console's output code page, or
  /// the OEM code page when there is no console. Standard error is written
  /// in its own by the same rule, whatever standard output is. GBK stands
  /// for the GBK family, GB18030 for GB18030 and UTF-8 for everything else.
  virtual TextEncoding outputEncoding() = 0;

  /// The encoding of the bytes `readInput` gives, as `outputEncoding` names
  /// it: the locale's codeset on POSIX systems; on Windows UTF-8 when
  /// standard input is a console, else the console's input code page, or
  /// the OEM code page when there is no console.
  virtual TextEncoding inputEncoding() = 0;

  /// The encoding a data file that is new, or holds only ASCII, is given:
  /// the console's on POSIX systems (`inputEncoding`); GBK, the home
  /// platform's, on Windows, whatever the console's code page.
  virtual TextEncoding newFileEncoding() = 0;

  /// True when the output can show the block character U+2588 (a bar of a
  /// chart): the user's locale or code page is UTF-8, GBK or GB18030 (see
  /// `codesetShowsBlocks`, `codePageShowsBlocks`); not the C locale, whose
  /// output `outputEncoding` takes as UTF-8 for want of a better, nor a
  /// code page such as 437. Asked of the system once.
  virtual bool outputShowsBlocks() = 0;

  /// Converts the UTF-8 `text` into `encoding` with the system's own
  /// converter. Returns the converted bytes, or nothing when the system
  /// cannot convert it.
  virtual std::optional<std::string> convertFromUtf8(std::string_view text, TextEncoding encoding) = 0;
};
