// What the record layer has to tell the user (a damaged data file, a failed
// save), reported as facts: the console puts them into words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "records/disk.h"
#include "records/file_step.h"
#include "records/text_encoding.h"

/// Every kind of event, as X(name): the list gives `EventKind` and the
/// names the tests print. Each kind needs its words in console/event_text.cpp.
#define GRADEBOOK_EVENT_KINDS(X)                                                                          \
  /* no memory for a new record: it was not added */                                                      \
  X(kInsertOutOfMemory)                                                                                   \
  /* a word of the data file was cut to fit `field` (`firstLine`, `stored`) */                            \
  X(kWordCut)                                                                                             \
  /* a record could not be read whole and was skipped (`firstLine` to `lastLine`) */                      \
  X(kRecordSkipped)                                                                                       \
  /* text after a whole record on line `firstLine` was dropped; the record was kept */                    \
  X(kStrayText)                                                                                           \
  /* `count` NUL bytes on lines `firstLine` to `lastLine` were skipped */                                 \
  X(kNulBytes)                                                                                            \
  /* the same, the run ending the file: what a save cut off or a power cut leaves */                      \
  X(kNulBytesAtEnd)                                                                                       \
  /* the data file's words are partly UTF-8, partly GB: `count` words of the fewer were converted into    \
   * `encoding`, the more's, which saves write; the file is backed up */                                  \
  X(kMixedEncodings)                                                                                      \
  /* the data file exists but could not be opened (`error`); saves are refused */                         \
  X(kCannotRead)                                                                                          \
  /* the data file could not be read to its end (`error`); saves are refused */                           \
  X(kReadIncomplete)                                                                                      \
  /* the data file, parts of which the load dropped, was copied to the backup file */                     \
  X(kBackedUp)                                                                                            \
  /* that copy could not be made (`step`, `error`); saves are refused */                                  \
  X(kBackupFailed)                                                                                        \
  /* the backup file already held the data file as loaded: no backup made, none kept */                   \
  X(kBackupHoldsIt)                                                                                       \
  /* an earlier backup file was first copied to `stored`, a name of its own */                            \
  X(kKeptEarlierBackup)                                                                                   \
  /* that copy could not be made (`step`, `error`); no backup made, saves refused */                      \
  X(kKeepBackupFailed)                                                                                    \
  /* a save was not tried, since this run refuses to replace the data file */                             \
  X(kSaveRefused)                                                                                         \
  /* a save failed (`step`, `error`); the old file is as it was, unless the system took it away, when the \
   * new file stays under its temporary name */                                                           \
  X(kSaveFailed)                                                                                          \
  /* another running copy of the program holds the data file's lock */                                    \
  X(kDataFileInUse)                                                                                       \
  /* the data file's lock cannot be had (`error`); the run goes on without it */                          \
  X(kNoLock)                                                                                              \
  /* the data file is a link to nothing (`stored`: its target); saves are refused */                      \
  X(kDanglingLink)                                                                                        \
  /* the data file is a `fileKind` (through the link to `stored`, if any); saves are refused */           \
  X(kNotRegularFile)                                                                                      \
  /* saves write the data file in place (`reason`); told once a run */                                    \
  X(kNotAtomic)                                                                                           \
  /* a save in place failed (`step`, `error`) and left the file other than it was */                      \
  X(kSaveFailedInPlace)                                                                                   \
  /* the data file was changed by someone else; that version was copied to `stored` */                    \
  X(kKeptOtherVersion)                                                                                    \
  /* that copy could not be made (`step`, `error`); the save was not made */                              \
  X(kKeepOtherFailed)                                                                                     \
  /* the data file was missing and a save's new file was left: it was renamed `stored` */                 \
  X(kKeptLeftover)                                                                                        \
  /* a record to delete could not be added to the file of deleted records (`step`, `error`): it was not   \
   * deleted */                                                                                           \
  X(kKeepDeletedFailed)

/// What happened (see GRADEBOOK_EVENT_KINDS for each kind).
enum class EventKind {
#define GRADEBOOK_EVENT_KIND_ENUM(name) name,
  GRADEBOOK_EVENT_KINDS(GRADEBOOK_EVENT_KIND_ENUM)
#undef GRADEBOOK_EVENT_KIND_ENUM
};

/// Every kind, in the order of the list.
inline constexpr EventKind kEventKinds[] = {
#define GRADEBOOK_EVENT_KIND_LISTED(name) EventKind::name,
    GRADEBOOK_EVENT_KINDS(GRADEBOOK_EVENT_KIND_LISTED)
#undef GRADEBOOK_EVENT_KIND_LISTED
};

/// How many kinds of event there are.
inline constexpr std::size_t kEventKindCount = std::size(kEventKinds);

/// Why a data file is written in place rather than replaced.
enum class InPlaceReason {
  kLinks,   ///< it has other names (hard links), which a new file would not have
  kOwner,   ///< it belongs to an owner or group that a new file could not be given
  kFolder,  ///< its folder lets this user write the file but not add one
  kAcl,     ///< it has an access list (ACL) that a new file here could not be given
  /// the system refused to rename a new file over it (EBUSY, EXDEV): it is
  /// mounted there on its own (a bind mount, as a container shares a file)
  kMounted,
};

/// The word fields of a record.
enum class WordField { kName, kSex };

/// One event and its particulars; a field that does not apply to its kind
/// keeps its default.
struct RecordEvent {
  EventKind kind;
  FileStep step = FileStep::kNone;
  int error = 0;            ///< an errno-style code
  long firstLine = 0;       ///< the first line of the data file concerned, from 1
  long lastLine = 0;        ///< the last line concerned (`firstLine` for one line)
  std::uint64_t count = 0;  ///< how many: NUL bytes skipped, or words converted
  WordField field = WordField::kName;
  InPlaceReason reason = InPlaceReason::kLinks;
  FileKind fileKind = FileKind::kOther;
  TextEncoding encoding = TextEncoding::kUtf8;  ///< the data file's encoding, as a load found it
  std::string stored = {};  ///< stored bytes (a cut word as kept, a file name), shown exactly as they are

  /// Two events are the same when every particular is, the stored bytes
  /// compared as bytes.
  bool operator==(const RecordEvent&) const = default;
};

/// Where events go: a function and the context it is called with, so that
/// each receiver (the console, a test) keeps what it receives in an object
/// of its own.
struct EventSink {
  void (*receive)(void* context, const RecordEvent& event) = nullptr;
  void* context = nullptr;

  /// Hands `event` to the receiver; a sink without one drops it.
  void operator()(const RecordEvent& event) const {
    if (receive != nullptr) receive(context, event);
  }
};

/// A sink that appends each event to `*events`, for a step that returns
/// what happened rather than telling it.
inline EventSink appendingTo(std::vector<RecordEvent>& events) {
  return {[](void* context, const RecordEvent& event) {
            static_cast<std::vector<RecordEvent>*>(context)->push_back(event);
          },
          &events};
}
