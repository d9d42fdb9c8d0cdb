// Putting what the record layer reports into words.
#pragma once

#include <string>

#include "console/texts.h"
#include "records/file_step.h"
#include "records/record_event.h"

/// Returns the message, without its line end, that tells the user of
/// `event`: the program's words from `texts` (the console's own table), the
/// numbers and file names in ASCII, and stored bytes exactly as they are.
std::string eventText(const RecordEvent& event, const text::Table& texts);

/// Returns the number of the text that names `encoding` ("GBK").
text::Id encodingText(TextEncoding encoding);

/// Returns the message, without its line end, that `count` changes of the
/// run are not in the data file and are lost as the program ends.
std::string unsavedChangesText(long count, const text::Table& texts);

/// Returns the text that names `step`, a step of writing a file that failed.
text::Id fileStepText(FileStep step);
