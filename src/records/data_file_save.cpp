#include "records/data_file_save.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "records/atomic_file.h"
#include "records/buffer_text.h"
#include "records/content_hash.h"
#include "records/file_copy.h"
#include "records/in_place_file.h"
#include "records/kept_copies.h"
#include "records/record_format.h"

int saveFile(Node* head) { return saveFile(head, *programRecordState().disk, programRecordState()); }

namespace {

// Adds the failure of a save to what is to be told, and remembers it for
// the end of the run, which tries the save once more.
void fail(RecordState& state, SaveOutcome& outcome, const RecordEvent& event) {
  state.ledger.failedSave = event;
  outcome.events.push_back(event);
}

// How long after a file was last seen a change to it may still leave the
// same modification time: file systems take the time from a clock that
// moves in ticks (about 16 ms on Windows, up to 10 ms on Linux, 10 ms on
// exFAT), with room to spare for a file server's clock.
constexpr std::int64_t kTimeSlack = std::int64_t{100} * 1000 * 1000;
constexpr std::int64_t kSecond = std::int64_t{1000} * 1000 * 1000;

// True when a file last seen as `seen` may have been changed since without
// its modification time showing it: its times are whole seconds (a file
// system that keeps no finer ones, FAT's two seconds among them), or it was
// seen within a tick of its last change.
bool timesMayHideAChange(const LastSeen& seen) {
  return seen.facts.modified % kSecond == 0 || seen.at - seen.facts.modified < kTimeSlack;
}

// True when the data file, as `now` describes it, may hold something other
// than what this run last read or wrote: judged by its content, read again
// when its facts differ or cannot tell.
bool changedBehindTheProgramsBack(Disk& disk, const RecordState& state, const FileFacts& now) {
  if (!now.exists || !state.seen.has_value()) return false;
  const LastSeen& seen = *state.seen;
  const bool sameFacts = now.sameVersion(seen.facts);
  if (sameFacts && !timesMayHideAChange(seen)) return false;
  if (!seen.hash.has_value()) return !sameFacts;  // nothing to compare the content with
  std::uint64_t hash = 0;
  std::uint64_t size = 0;
  if (hashFile(disk, state.target.path, hash, size) != 0) return !sameFacts;
  return hash != *seen.hash;
}

// The refusal: a run that must keep the data file as it is saves nothing.
bool refuseSave(RecordState& state, SaveOutcome& outcome) {
  if (!state.target.keepFile) return false;
  state.ledger.failedSave.reset();  // a refused save is not tried again
  outcome.events.push_back({.kind = EventKind::kSaveRefused});
  return true;
}

// The inspection: sets `now` to what the data file is. Returns false, having
// reported it, when the file is one this user may not write, or no plain
// file.
bool inspectForSave(Disk& disk, RecordState& state, SaveOutcome& outcome, FileFacts& now) {
  if (disk.inspect(state.target.path, now) != 0) now = FileFacts{};  // let the save itself find what is wrong
  // A folder, FIFO, device or socket that took the file's place during the
  // run is no version of it, and a rename would replace what it is.
  if (now.exists && !now.regular()) {
    fail(state, outcome,
         {.kind = EventKind::kSaveFailed,
          .step = FileStep::kReplace,
          .error = now.kind == FileKind::kFolder ? EISDIR : kErrorNotRegularFile});
    return false;
  }
  if (now.exists && now.writeError != 0) {
    fail(state, outcome,
         {.kind = EventKind::kSaveFailed, .step = FileStep::kWriteAccess, .error = now.writeError});
    return false;
  }
  return true;
}

// Keeps the other version: when another program has changed the data file
// since this run last read or wrote it, copies that version to
// "studentInfo.txt.changed-YYYYMMDD-HHMMSS" first, which then counts as
// seen. Returns false, having reported it, when the copy cannot be made.
bool keepOtherVersion(Disk& disk, RecordState& state, SaveOutcome& outcome, const FileFacts& now) {
  if (!changedBehindTheProgramsBack(disk, state, now)) return true;
  std::string copy;
  FileStep step = FileStep::kNone;
  ContentHash copied;
  if (const int error = keepChangedCopy(disk, state.target.path, copy, step, copied)) {
    fail(state, outcome, {.kind = EventKind::kKeepOtherFailed, .step = step, .error = error});
    return false;
  }
  outcome.events.push_back({.kind = EventKind::kKeptOtherVersion, .stored = copy});
  state.seen = LastSeen::now(now, copied.value());
  return true;
}

// Why the existing data file described by `facts` must be written in place,
// if it must: a new file renamed over it would not be the same file, or
// could not be renamed over it (`target.mounted`).
std::optional<InPlaceReason> inPlaceReason(const FileFacts& facts, const DataFileTarget& target) {
  if (!facts.exists || !facts.regular()) return std::nullopt;
  if (facts.links > 1) return InPlaceReason::kLinks;
  if (!facts.ownerGivable) return InPlaceReason::kOwner;
  if (!facts.folderTakesNewFile) return InPlaceReason::kFolder;
  if (target.mounted && target.mounted->device == facts.device && target.mounted->inode == facts.inode)
    return InPlaceReason::kMounted;
  return std::nullopt;
}

// Replaces the data file whole with the records after `head`, adding what it
// writes to `written`. Returns false, having reported it, when it failed;
// or, reporting nothing, with `inPlace` set when the file exists (as `now`
// describes it) and a new file cannot take its place: it has an access
// list that no new file here can be given, or the system refuses to rename
// one over it (a bind-mounted file), which it remembers for the run's
// later saves. Writing it in place keeps the list, and saves the file.
bool replaceWhole(const Node* head, Disk& disk, RecordState& state, SaveOutcome& outcome,
                  const FileFacts& now, ContentHash& written, std::optional<InPlaceReason>& inPlace) {
  AtomicFile file(disk, state.target.path, state.target.path);
  int error = file.open();
  if (error == kErrorAclNotKept && now.exists) {
    inPlace = InPlaceReason::kAcl;
    return false;
  }
  if (error == 0) {
    error = formatFile(head, disk, state, FormatAt::kStartOfFile,
                       [&file, &written](const char* data, std::size_t size) {
                         written.add(data, size);
                         return file.write(data, size);
                       });
  }
  if (error == 0) error = file.commit();
  if (error != 0 && now.exists && file.targetHeldInPlace()) {
    written = ContentHash();  // nothing of it was saved
    state.target.mounted = now;
    inPlace = InPlaceReason::kMounted;
    return false;
  }
  if (error != 0) {
    fail(state, outcome, {.kind = EventKind::kSaveFailed, .step = file.failedStep(), .error = error});
    return false;
  }
  return true;
}

// Remembers the data file as a save in place that failed left it: half
// written, or with its mark, it is this run's own writing and no other
// program's version, so the next save judges by it whether anyone changed the
// file since. What it holds now is read again for its hash; a file that
// cannot be read is remembered by its facts alone, and one that cannot even
// be looked at as unknown, so that the next save keeps whatever it finds
// there as another version before writing over it.
void rememberHalfSaved(Disk& disk, RecordState& state) {
  FileFacts left;
  if (disk.inspect(state.target.path, left) != 0) {
    state.seen = LastSeen::now(FileFacts{});
    return;
  }
  std::uint64_t hash = 0;
  std::uint64_t size = 0;
  const bool hashed = left.exists && left.regular() && hashFile(disk, state.target.path, hash, size) == 0;
  state.seen = LastSeen::now(left, hashed ? std::optional<std::uint64_t>(hash) : std::nullopt);
}

// Writes the records after `head` over the bytes of the data file, which
// `now` describes, saying once a run why (`reason`); adds what it writes to
// `written`. Returns false, having reported it, when it failed.
bool writeWholeInPlace(const Node* head, Disk& disk, RecordState& state, SaveOutcome& outcome,
                       const FileFacts& now, InPlaceReason reason, ContentHash& written) {
  if (!state.ledger.toldInPlace) {
    state.ledger.toldInPlace = true;
    outcome.events.push_back({.kind = EventKind::kNotAtomic, .reason = reason});
  }
  std::string content;
  int error = 0;
  try {
    content.reserve(now.size + kFileBlockSize);
    error =
        formatFile(head, disk, state, FormatAt::kStartOfFile, [&content](const char* data, std::size_t size) {
          content.append(data, size);
          return 0;
        });
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (error != 0) {
    fail(state, outcome, {.kind = EventKind::kSaveFailed, .step = FileStep::kWrite, .error = error});
    return false;
  }
  const InPlaceResult result = writeInPlace(disk, state.target.path, content, now.size);
  if (result.error != 0) {
    fail(state, outcome,
         {.kind = result.touched ? EventKind::kSaveFailedInPlace : EventKind::kSaveFailed,
          .step = result.step,
          .error = result.error});
    if (result.touched) rememberHalfSaved(disk, state);
    return false;
  }
  written.add(content.data(), content.size());
  return true;
}

// Remembers what was saved: the file as it is now, and the hash of what was
// written to it, by which the next save judges whether anyone changed it.
void rememberSaved(Disk& disk, RecordState& state, const ContentHash& written) {
  // A file that cannot be looked at now is remembered by what was written
  // alone: the next save, finding facts that differ, then judges by content.
  FileFacts saved;
  if (disk.inspect(state.target.path, saved) != 0) saved = FileFacts{};
  state.seen = LastSeen::now(saved, written.value());
  state.ledger.failedSave.reset();
  state.ledger.unsavedChanges = 0;  // every change so far is in the file
}

}  // namespace

SaveOutcome saveRecords(const Node* head, Disk& disk, RecordState& state) {
  SaveOutcome outcome;
  ++state.ledger.unsavedChanges;  // until this save succeeds
  if (refuseSave(state, outcome)) return outcome;
  FileFacts now;
  if (!inspectForSave(disk, state, outcome, now)) return outcome;
  if (!keepOtherVersion(disk, state, outcome, now)) return outcome;
  ContentHash written;
  std::optional<InPlaceReason> inPlace = inPlaceReason(now, state.target);
  bool saved = !inPlace && replaceWhole(head, disk, state, outcome, now, written, inPlace);
  if (inPlace) saved = writeWholeInPlace(head, disk, state, outcome, now, *inPlace, written);
  if (!saved) return outcome;
  rememberSaved(disk, state, written);
  outcome.saved = true;
  return outcome;
}

int saveFile(Node* head, Disk& disk, RecordState& state) {
  const SaveOutcome outcome = saveRecords(head, disk, state);
  for (const RecordEvent& event : outcome.events) state.events(event);
  return outcome.saved ? 1 : 0;
}

int retryFailedSave(Node* head, Disk& disk, RecordState& state) {
  if (!state.ledger.failedSave.has_value()) return 0;
  const RecordEvent failure = *state.ledger.failedSave;
  --state.ledger.unsavedChanges;  // the retry is no change of its own
  const SaveOutcome outcome = saveRecords(head, disk, state);
  // The same failure again is not said again: its line is already there.
  for (const RecordEvent& event : outcome.events) {
    const bool same =
        event.kind == failure.kind && event.step == failure.step && event.error == failure.error;
    if (!same) state.events(event);
  }
  return outcome.saved ? 1 : 0;
}
