// Loading the data file, and reporting the damage found in it.
#pragma once

#include <cstddef>
#include <vector>

#include "records/disk.h"
#include "records/file_copy.h"
#include "records/node.h"
#include "records/record_event.h"
#include "records/record_state.h"
#include "records/token_scanner.h"

/// What a load found: whether the file was opened, and its reports in the
/// order they were found. A damaged file may have one for each of its
/// lines, each a few dozen bytes: far less than the records themselves.
struct LoadOutcome {
  bool opened = false;
  std::vector<RecordEvent> events;
};

/// Makes the load that `readFile` describes, setting `state` as it says,
/// and tells no one: returns what happened, for the caller to tell.
LoadOutcome loadRecords(Node* head, Disk& disk, RecordState& state, std::size_t blockSize = kFileBlockSize,
                        ScanPaths paths = ScanPaths::kFast);

/// Loads the data file into the empty list after `head`, in file order.
/// Lines end in LF, CR LF or a lone CR. A UTF-8 byte-order mark at the start
/// and a Ctrl+Z (0x1A) with only whitespace after it are dropped silently.
/// A file that begins with a UTF-16 byte-order mark (FF FE or FE FF) is
/// read as UTF-16 of that byte order: its records are held in UTF-8 and no
/// encoding is decided (`state.encoding` becomes kUtf8), and its byte order
/// and first line end are kept in `state.utf16` and `state.utf16LineEnd`
/// for the saves; what is no UTF-16 character in it is damage, skipped and
/// reported as NUL bytes are.
/// A record that cannot be read whole is skipped to the end of the line where
/// reading failed; text after a whole record on its line is dropped; a word
/// too long for its field is cut at a whole character of its own encoding
/// (below); a run of NUL bytes is skipped, and a record that touches one;
/// each is reported.
///
/// The file's encoding is then decided from its names and sexes as kept
/// (`decideEncoding`; an over-long word is cut as UTF-8 when what that
/// keeps is valid UTF-8, else as `gbFileEncoding(state.consoleEncoding)`),
/// from `state.encoding` as set, and becomes `state.encoding`. A mixed file
/// is reported, and the words of its fewer encoding are converted into the
/// more's in memory (`convertMixedWords`), each that had to be cut
/// reported with its line.
///
/// Every report is told to `state.events` once the load has ended, in the
/// order found (`loadRecords` returns them).
///
/// When anything was skipped, dropped or cut, or the file is mixed, the file
/// is first copied to the backup file; a backup file already there is first
/// copied to a name of its own, so that no backup is ever lost (none of this
/// for a target that is `readOnly`, which the load never writes beside). Remembers
/// the file's facts and the hash of its bytes. Decides `state.target.keepFile`
/// afresh: it is set when the file exists but cannot be read to its end, or
/// its backup cannot be made. Returns 1 when the file was opened, 0 when it
/// could not be (a missing file is not reported). The file is read and
/// scanned `blockSize` bytes at a time, at least 3 (a UTF-8 byte-order mark
/// is dropped from the first block); what a load gives does not depend on
/// it, nor on `paths`, the ways the scanner reads (byte by byte only for
/// tests that hold the fast ways to it).
int readFile(Node* head, Disk& disk, RecordState& state, std::size_t blockSize = kFileBlockSize,
             ScanPaths paths = ScanPaths::kFast);
/// As `readFile(head, *programRecordState().disk, programRecordState())`.
int readFile(Node* head);
