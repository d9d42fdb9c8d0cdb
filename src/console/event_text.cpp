/*
 * Turns one `RecordEvent` into one message. `eventText` picks a pattern by the event's kind and
 * fills its placeholders from the event's members, the fixed file names and the smaller texts that
 * the helpers choose for steps, reasons, file kinds and encodings. The helpers return text
 * numbers, which are looked up in the table the caller passes, so a whole message comes from the
 * same table. Nothing here prints or keeps state.
 */
#include "console/event_text.h"

#include <string_view>

#include "console/error_text.h"
#include "records/data_file_names.h"
#include "records/record_event.h"

namespace {

// Lists every step without a default, so that -Wswitch reports a step added without its words.
text::Id stepText(FileStep step) {
  switch (step) {
    case FileStep::kReadOriginal:
      return text::kStepReadOriginal;
    case FileStep::kCreateTemp:
      return text::kStepCreateTemp;
    case FileStep::kWrite:
    // An event that names no step gets the words for writing, so a pattern's {step} still has a
    // text to show.
    case FileStep::kNone:
      return text::kStepWrite;
    case FileStep::kSync:
      return text::kStepSync;
    case FileStep::kCloseTemp:
      return text::kStepCloseTemp;
    case FileStep::kReplace:
      return text::kStepReplace;
    case FileStep::kWriteAccess:
      return text::kStepWriteAccess;
    case FileStep::kOpenOriginal:
      return text::kStepOpenOriginal;
    case FileStep::kReserve:
      return text::kStepReserve;
    case FileStep::kTruncate:
      return text::kStepTruncate;
    case FileStep::kCloseOriginal:
      return text::kStepCloseOriginal;
    case FileStep::kCreateCopy:
      return text::kStepCreateCopy;
    case FileStep::kCloseCopy:
      return text::kStepCloseCopy;
    case FileStep::kOpenForAppend:
      return text::kStepOpenForAppend;
    case FileStep::kCloseAppended:
      return text::kStepCloseAppended;
  }
  // Reached only by a value that is none of the enumerators; the function must still return a text
  // that exists.
  return text::kStepWrite;
}

// Says why a save was not atomic; `eventText` uses it for `kNotAtomic` alone.
text::Id reasonText(InPlaceReason reason) {
  switch (reason) {
    case InPlaceReason::kLinks:
      return text::kInPlaceLinks;
    case InPlaceReason::kOwner:
      return text::kInPlaceOwner;
    case InPlaceReason::kFolder:
      return text::kInPlaceFolder;
    case InPlaceReason::kAcl:
      return text::kInPlaceAcl;
    case InPlaceReason::kMounted:
      return text::kInPlaceMounted;
  }
  return text::kInPlaceFolder;
}

// Names what was found where a regular file was expected. `kRegular` has no words of its own and
// shares those of `kOther`.
text::Id kindText(FileKind kind) {
  switch (kind) {
    case FileKind::kFolder:
      return text::kKindFolder;
    case FileKind::kFifo:
      return text::kKindFifo;
    case FileKind::kDevice:
      return text::kKindDevice;
    case FileKind::kSocket:
      return text::kKindSocket;
    case FileKind::kRegular:
    case FileKind::kOther:
      return text::kKindOther;
  }
  return text::kKindOther;
}

// Where in the data file: "studentInfo.txt 第 N 行", or "第 N 至 M 行".
std::string whereText(const RecordEvent& event, const text::Table& texts) {
  const std::string first = std::to_string(event.firstLine);
  if (event.lastLine <= event.firstLine) {
    return fillText(texts[text::kAtLine], {{"file", kDataFileName}, {"line", first}});
  }
  const std::string last = std::to_string(event.lastLine);
  return fillText(texts[text::kAtLines], {{"file", kDataFileName}, {"first", first}, {"last", last}});
}

// A failed step of a save: "{file}", "{step}" and "{why}" of `pattern`.
std::string stepFailureText(text::Id pattern, const RecordEvent& event, const text::Table& texts) {
  // Serves the patterns whose placeholders are exactly these three. {why} is already a finished
  // text here, with its own {code} filled by `errorReasonText`.
  return fillText(texts[pattern], {{"file", kDataFileName},
                                   {"step", texts[stepText(event.step)]},
                                   {"why", errorReasonText(event.error, texts)}});
}

}  // namespace

// Which members of `event` matter depends on its kind, and whoever reports an event must set those
// its case reads. `stored` has several uses: the word that was cut, the name of a kept copy, or
// the target of a link.
std::string eventText(const RecordEvent& event, const text::Table& texts) {
  // One case for each kind and no default: a kind added to
  // GRADEBOOK_EVENT_KINDS without its words here does not compile (-Wswitch,
  // an error in every build).
  switch (event.kind) {
    case EventKind::kInsertOutOfMemory:
      return texts[text::kInsertOutOfMemory];
    case EventKind::kWordCut: {
      // Any field other than the name is called the sex, so a third kind of word field would need
      // its own choice here.
      const text::Id field = event.field == WordField::kName ? text::kFieldName : text::kFieldSex;
      return fillText(texts[text::kWordCutInFile],
                      {{"where", whereText(event, texts)}, {"field", texts[field]}, {"word", event.stored}});
    }
    case EventKind::kRecordSkipped:
      return fillText(texts[text::kRecordSkipped], {{"where", whereText(event, texts)}});
    case EventKind::kStrayText:
      return fillText(texts[text::kStrayText], {{"where", whereText(event, texts)}});
    case EventKind::kNulBytes:
    case EventKind::kNulBytesAtEnd:
      // Both kinds fill the same placeholders and differ only in their pattern.
      return fillText(texts[event.kind == EventKind::kNulBytes ? text::kNulBytes : text::kNulBytesAtEnd],
                      {{"where", whereText(event, texts)}, {"count", std::to_string(event.count)}});
    case EventKind::kMixedEncodings:
      return fillText(texts[text::kMixedEncodings], {{"file", kDataFileName},
                                                     {"encoding", texts[encodingText(event.encoding)]},
                                                     {"count", std::to_string(event.count)},
                                                     {"backup", kBackupFileName}});
    case EventKind::kCannotRead:
      return fillText(texts[text::kCannotRead],
                      {{"file", kDataFileName}, {"why", errorReasonText(event.error, texts)}});
    case EventKind::kReadIncomplete:
      return fillText(texts[text::kReadIncomplete],
                      {{"file", kDataFileName}, {"why", errorReasonText(event.error, texts)}});
    case EventKind::kBackedUp:
      return fillText(texts[text::kBackedUp], {{"file", kDataFileName}, {"backup", kBackupFileName}});
    case EventKind::kBackupHoldsIt:
      return fillText(texts[text::kBackupHoldsIt], {{"file", kDataFileName}, {"backup", kBackupFileName}});
    case EventKind::kBackupFailed:
      // Filled here and not by `stepFailureText`, because this pattern also names the backup.
      return fillText(texts[text::kBackupFailed], {{"file", kDataFileName},
                                                   {"backup", kBackupFileName},
                                                   {"step", texts[stepText(event.step)]},
                                                   {"why", errorReasonText(event.error, texts)}});
    case EventKind::kKeptEarlierBackup:
      return fillText(texts[text::kKeptEarlierBackup], {{"backup", kBackupFileName}, {"copy", event.stored}});
    case EventKind::kKeepBackupFailed:
      return fillText(texts[text::kKeepBackupFailed], {{"file", kDataFileName},
                                                       {"backup", kBackupFileName},
                                                       {"step", texts[stepText(event.step)]},
                                                       {"why", errorReasonText(event.error, texts)}});
    case EventKind::kSaveRefused:
      return fillText(texts[text::kSaveRefused], {{"file", kDataFileName}});
    case EventKind::kSaveFailed:
      return stepFailureText(text::kSaveFailed, event, texts);
    case EventKind::kDataFileInUse:
      return fillText(texts[text::kDataFileInUse], {{"file", kDataFileName}});
    case EventKind::kNoLock:
      return fillText(texts[text::kNoLock],
                      {{"file", kDataFileName}, {"why", errorReasonText(event.error, texts)}});
    case EventKind::kDanglingLink:
      return fillText(texts[text::kDanglingLink], {{"file", kDataFileName}, {"target", event.stored}});
    case EventKind::kNotRegularFile:
      // An empty `stored` means there is no link target to tell of, so the message names the data
      // file alone. Otherwise it names the target as well, and the kind describes what the link
      // leads to.
      if (event.stored.empty()) {
        return fillText(texts[text::kNotRegularFile],
                        {{"file", kDataFileName}, {"kind", texts[kindText(event.fileKind)]}});
      }
      return fillText(
          texts[text::kLinkNotRegular],
          {{"file", kDataFileName}, {"target", event.stored}, {"kind", texts[kindText(event.fileKind)]}});
    case EventKind::kNotAtomic:
      return fillText(texts[text::kNotAtomic],
                      {{"file", kDataFileName}, {"why", texts[reasonText(event.reason)]}});
    case EventKind::kSaveFailedInPlace:
      return stepFailureText(text::kSaveFailedInPlace, event, texts);
    case EventKind::kKeptOtherVersion:
      return fillText(texts[text::kKeptOtherVersion], {{"file", kDataFileName}, {"copy", event.stored}});
    case EventKind::kKeepOtherFailed:
      return stepFailureText(text::kKeepOtherFailed, event, texts);
    case EventKind::kKeptLeftover:
      return fillText(texts[text::kKeptLeftover], {{"file", kDataFileName}, {"copy", event.stored}});
    case EventKind::kKeepDeletedFailed:
      // The file named here is the one for deleted records, not the data file, so
      // `stepFailureText` would name the wrong one.
      return fillText(texts[text::kKeepDeletedFailed], {{"deleted", kDeletedFileName},
                                                        {"step", texts[stepText(event.step)]},
                                                        {"why", errorReasonText(event.error, texts)}});
  }
  // Reached only by a kind that is none of the enumerators; the message is then empty.
  return {};
}

// Also gives `eventText` the {encoding} of the mixed encodings message.
text::Id encodingText(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return text::kEncodingUtf8;
    case TextEncoding::kGbk:
      return text::kEncodingGbk;
    case TextEncoding::kGb18030:
      return text::kEncodingGb18030;
  }
  return text::kEncodingUtf8;
}

// The count is put in as given, even 0, so the caller decides whether there is anything to say.
std::string unsavedChangesText(long count, const text::Table& texts) {
  return fillText(texts[text::kUnsavedChanges], {{"count", std::to_string(count)}, {"file", kDataFileName}});
}

// Opens `stepText`, which is local to this file, to other callers, so that they name a step in the
// same words as the messages above.
text::Id fileStepText(FileStep step) { return stepText(step); }
