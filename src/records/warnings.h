// Where the record layer sends the one-line messages it has for the user
// (a damaged data file, a failed save). The console installs its own sink so
// that the messages reach standard error in the console's own encoding.
#pragma once

#include <string_view>

/// One message, without its line end: the program's words `before` and
/// `after` (UTF-8) around `stored`, bytes from the data file or the
/// keyboard that are shown exactly as they are (often empty).
struct Warning {
  std::string_view before;  ///< the program's words, UTF-8
  std::string_view stored;  ///< stored bytes, never converted
  std::string_view after;   ///< the program's words, UTF-8
};

/// Receives one message.
using WarningSink = void (*)(const Warning& warning);

/// Sends `message` (the program's words, UTF-8) to the current sink.
/// Returns nothing.
void warn(std::string_view message);

/// Sends `warning` to the current sink. Returns nothing.
void warn(const Warning& warning);

/// Makes `sink` receive every later warning. Returns the sink it replaces.
/// The initial sink writes the message's bytes and a line end to standard
/// error as they are.
WarningSink setWarningSink(WarningSink sink);
