// Where the record layer sends the one-line messages it has for the user
// (a damaged data file, a failed save). The console installs its own sink so
// that the messages reach standard error in the console's own encoding.
#pragma once

#include <string_view>

/// Receives one message, without its line end.
using WarningSink = void (*)(std::string_view message);

/// Sends `message` (UTF-8 text, possibly with stored bytes in it) to the
/// current sink. Returns nothing.
void warn(std::string_view message);

/// Makes `sink` receive every later warning. Returns the sink it replaces.
/// The initial sink writes the message and a line end to standard error.
WarningSink setWarningSink(WarningSink sink);
