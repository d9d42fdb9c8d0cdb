// What the record layer keeps for the length of one run of the program.
//
// Who owns it: whoever makes the loads and saves. The program's own is
// `programRecordState()`, which `main` gives its disk and then hands to the
// console session, which sets its encodings and its sink for as long as the
// session lives; the program's own calls (`readFile(Node*)`,
// `saveFile(Node*)`, `insertStuInfo`) work on it. A test or a fuzzer that
// calls the loader and the saver directly makes one of its own; one that
// runs the program's own calls starts the program's afresh
// (`startProgramRecordState`). Nothing swaps it for another and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/data_file_names.h"
#include "records/disk.h"
#include "records/record_event.h"
#include "records/text_encoding.h"
#include "records/utf16_text.h"

/// Which file the data file is, and whether this run may replace it.
struct DataFileTarget {
  /// The file the data file's name stands for: the name itself, or the file
  /// a symbolic link of that name points at (see `lockDataFile`).
  std::string path = kDataFileName;
  /// Set when the data file's name is a link to a file that is not there
  /// (`path` is then the link's target): the load reports it and refuses
  /// every save, so the link stays.
  bool danglingLink = false;
  /// Set by a load that left records in the data file that are not in memory
  /// (the file could not be read to its end, or its dropped text could not be
  /// backed up): saving would destroy them, so every save is refused until
  /// the next load decides afresh.
  bool keepFile = false;
  /// The file (its `device` and `inode`) over which the system refused to
  /// rename a new one, as a mount point (see `InPlaceReason::kMounted`):
  /// while the data file is that file, saves write it in place at once.
  std::optional<FileFacts> mounted = std::nullopt;
  /// Set for a run that only reads the file and holds no lock on it (the
  /// listing and the report of the command line): its load copies nothing
  /// to a backup, whatever it drops, since another copy of the program may
  /// be at work on the file, and such a run never saves.
  bool readOnly = false;
};

/// The data file as this run last read or wrote it, all taken at once: a
/// save finds out from it whether another program has changed the file
/// since.
struct LastSeen {
  /// What the file was; `FileFacts{}` (no file) when it could not be looked
  /// at, so that a save finding a file judges it by `hash`.
  FileFacts facts = {};
  /// When `facts` were taken, by the system clock, in nanoseconds since
  /// 1970. A change made soon after, within the resolution of the file's
  /// times, may leave the same modification time.
  std::int64_t at = 0;
  /// The `ContentHash` of the bytes read from the file or written to it;
  /// nothing when they were not read whole. A save judges by it whether a
  /// file whose facts differ holds something else.
  std::optional<std::uint64_t> hash = std::nullopt;

  /// `facts`, taken now.
  static LastSeen now(const FileFacts& facts, std::optional<std::uint64_t> hash = std::nullopt);
};

/// What the saves of this run have left to be done or said.
struct SaveLedger {
  /// How many saves have failed or been refused since the last one that
  /// succeeded: each stands for a change of this run that is in memory only.
  long unsavedChanges = 0;
  /// Why the last save failed, when no save has succeeded since; nothing
  /// when the last save succeeded or was refused. The end of the run tries
  /// such a save once more (see `retryFailedSave`).
  std::optional<RecordEvent> failedSave = std::nullopt;
  /// Set once the user has been told that saves of the data file are made
  /// in place.
  bool toldInPlace = false;
};

/// One run's state of the record layer. The loader and the saver take it
/// explicitly; the program's own is `programRecordState()`.
struct RecordState {
  /// The disk the program's own loads and saves go through (`readFile(head)`,
  /// `saveFile(head)`, and the retry at the end of the run): the system's,
  /// which the program gives at start-up, or one of a test's own. Those
  /// calls must not be made before one is given.
  Disk* disk = nullptr;
  /// The encoding of the data file, which every stored word is in and by
  /// which over-long ones are cut. The console sets the one a new data file
  /// gets; a load sets the one the file has (see `readFile`), and every save
  /// writes it.
  TextEncoding encoding = TextEncoding::kUtf8;
  /// The byte order of the data file's UTF-16, set by a load that found it
  /// begins with a UTF-16 byte-order mark (and `encoding` then kUtf8: its
  /// records are held in UTF-8); kNone for any other file. Every save then
  /// writes the mark and the records in UTF-16 of that order.
  Utf16Order utf16 = Utf16Order::kNone;
  /// The line end of a UTF-16 data file's first line ("\r\n", "\n" or
  /// "\r"), set with `utf16`, by which its saves end every line; empty when
  /// it has none, and then the disk's own.
  std::string_view utf16LineEnd = {};
  /// The encoding words typed at the console arrive in. A data file of the
  /// GB family is kept in it when it is of that family too, so that its
  /// words pass unconverted (see `gbFileEncoding`).
  TextEncoding consoleEncoding = TextEncoding::kUtf8;
  /// Where events go; until the console sets one, they are dropped.
  EventSink events = {};
  /// Which file is loaded and saved, and whether saves may replace it.
  DataFileTarget target = {};
  /// The data file as this run last read or wrote it, or as a save that
  /// failed half-way left it (the program's own writing, not another
  /// program's version); nothing before the first load or save.
  std::optional<LastSeen> seen = std::nullopt;
  /// The saves' ledger.
  SaveLedger ledger = {};
};

/// The program's one record state, which `readFile(Node*)`,
/// `saveFile(Node*)` and `insertStuInfo` use.
RecordState& programRecordState();

/// Makes the program's record state afresh, as a start of the program has
/// it, with `disk` for its loads and saves. Returns it.
RecordState& startProgramRecordState(Disk& disk);
