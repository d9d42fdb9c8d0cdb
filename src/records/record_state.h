// What the record layer keeps for the length of one run of the program.
#pragma once

#include "records/record_event.h"
#include "records/text_encoding.h"

/// One run's state of the record layer. The loader and the saver take it
/// explicitly; the program's own is `programRecordState()`.
struct RecordState {
  /// The encoding stored words are in, by which over-long ones are cut.
  TextEncoding encoding = TextEncoding::kUtf8;
  /// Where events go; until the console sets one, they are dropped.
  EventSink events;
  /// Set by a load that left records in the data file that are not in memory
  /// (the file could not be read to its end, or its dropped text could not be
  /// backed up): saving would destroy them, so every save is refused until
  /// the next load decides afresh.
  bool keepDataFile = false;
  /// How many saves have failed or been refused since the last one that
  /// succeeded: each stands for a change of this run that is in memory only.
  long unsavedChanges = 0;
};

/// The program's one record state, which `readFile(Node*)`,
/// `saveFile(Node*)` and `insertStuInfo` use. The console sets its encoding
/// and sink at the start of a session.
RecordState& programRecordState();
