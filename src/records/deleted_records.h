// The file of deleted records, "studentInfo.txt.deleted": each record a
// delete removes is added to it first, so that a mistaken delete can be
// undone. It is in the data file's own format and encoding, so that it
// can be read as a data file is.
#pragma once

#include "records/disk.h"
#include "records/node.h"
#include "records/record_state.h"

/// Adds `record` to the end of the file of deleted records, as one line
/// written as the data file's save writes a record (its encoding, its line
/// end; a UTF-16 data file's byte order, with the mark first in a file
/// that is still empty), durably: a new file's name and then the line are
/// flushed to the storage device before this returns true. The file is
/// never read. A new one gets the data file's permissions, owner and
/// access list, as its backup does. On any failure one event
/// (`kKeepDeletedFailed`) names the step and the error, and this returns
/// false: the record is then not to be deleted. A failed write or flush is
/// cut back off the file where that can be done; a close that fails comes
/// after the flush, and leaves the line in the file.
bool keepDeletedRecord(const Node& record, Disk& disk, RecordState& state);
/// As `keepDeletedRecord(record, *programRecordState().disk, programRecordState())`.
bool keepDeletedRecord(const Node& record);
