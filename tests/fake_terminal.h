// A terminal in memory, linked in place of the system's one (terminal.h), so
// that whole sessions of the menu loop can run inside a test or the fuzzer:
// standard input comes from a function, and what the program writes is kept.
#pragma once

#include <functional>
#include <string>

#include "records/text_encoding.h"

/// Gives the next bytes of standard input each time the program has read
/// all the earlier ones; an empty string ends the input.
using InputFeed = std::function<std::string()>;

/// Makes `feed` the source of standard input, from the next read on.
/// Returns nothing.
void setFakeInput(InputFeed feed);

/// Makes standard input the bytes `input`, then its end. Returns nothing.
void setFakeInput(std::string input);

/// Returns everything written to standard output since it was last cleared
/// (the caller may clear it).
std::string& fakeOutput();

/// Returns everything written to standard error since it was last cleared.
std::string& fakeErrors();

/// When false, writes are counted but not kept (the fuzzer's long sessions).
/// Returns nothing.
void keepFakeOutput(bool keep);

/// Makes the console look like a terminal (`true`) or a pipe, and sets the
/// encoding that it reports. Call before `initConsole`. Returns nothing.
void setFakeConsole(bool isTerminal, TextEncoding encoding);
