// Saving the data file: replacing it durably with the records in memory,
// or writing it in place when a new file could not stand for it.
#pragma once

#include <vector>

#include "records/disk.h"
#include "records/node.h"
#include "records/record_event.h"
#include "records/record_state.h"

/// What a save did: whether the data file was replaced, and what is to be
/// told of it, in order.
struct SaveOutcome {
  bool saved = false;
  std::vector<RecordEvent> events;
};

/// Makes the save that `saveFile` describes, keeping the ledger and what
/// was last seen in `state`, and tells no one: returns what happened, for
/// the caller to tell.
SaveOutcome saveRecords(const Node* head, Disk& disk, RecordState& state);

/// Replaces the data file with the records after `head` (their bytes as
/// they are, with the disk's line ends; for a file loaded as UTF-16, in
/// UTF-16 of its byte order after its mark, with its line end), durably: a
/// new file is written, flushed and renamed over the old one (or, for a file that a
/// new one could not stand for, the file itself is written as
/// `writeInPlace` says). A file that another program has changed since this
/// run last read or wrote it, judged by its content, is first copied to a
/// name of its own. On any failure, and when `state.target.keepFile` refuses
/// the save, an event says why and the list is untouched; the old file stays
/// as it was, unless a save in place had changed it (`kSaveFailedInPlace`).
/// Tells `state.events` what happened (`saveRecords`). Returns 1 when the
/// file was replaced, 0 when it was not.
int saveFile(Node* head, Disk& disk, RecordState& state);
/// As `saveFile(head, *programRecordState().disk, programRecordState())`.
int saveFile(Node* head);

/// Tries once more the save that failed last (`state.ledger.failedSave`), when no
/// save has succeeded since; a refused save is not tried again. A failure
/// the same as the last one is not told again. Returns 1 when the file
/// was replaced, 0 when it was not or nothing was to be tried.
int retryFailedSave(Node* head, Disk& disk, RecordState& state);
