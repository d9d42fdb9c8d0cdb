#include "console/roster_modes.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/error_text.h"
#include "console/event_text.h"
#include "console/saved_records.h"
#include "console/texts.h"
#include "records/atomic_file.h"
#include "records/csv_text.h"
#include "records/data_file.h"
#include "records/data_file_lock.h"
#include "records/file_copy.h"
#include "records/record_list.h"
#include "records/record_state.h"
#include "records/roster_export.h"
#include "records/roster_import.h"
#include "records/text_codec.h"

namespace {

// Why a file operation failed, in words.
std::string whyText(int error) { return errorReasonText(error, shownTexts()); }

std::string countText(long count) { return std::to_string(count); }

// Ends a mode that did not do what it was asked: its last line on standard
// error written, lets a window of its own be read. Returns the status, 1.
int failed() {
  holdWindowUntilEnter();
  return 1;
}

// ---- The export. ----

// True when `file` names the data file (its name, in any folder: another
// class's data file) or is the very file the data file is.
bool isDataFile(const std::string& file, Disk& disk, const Process& process, const DataFileTarget& target) {
  if (process.sameFileName(process.pathParts(file).name, kDataFileName)) return true;
  FileFacts facts;
  FileFacts data;
  return disk.inspect(file, facts) == 0 && facts.exists && disk.inspect(target.path, data) == 0 &&
         data.exists && facts.device == data.device && facts.inode == data.inode;
}

long countRecords() {
  long count = 0;
  for (const Node* node = List.next; node != nullptr; node = node->next) ++count;
  return count;
}

// Writes the roster to standard output. Its line ends are CR LF whatever
// the system: where text files end lines in CR LF (Windows), standard
// output puts the CR before each LF itself.
int exportToOutput(Disk& disk, const RecordState& records) {
  const std::string_view lineEnd = disk.lineEnd() == kCsvLineEnd ? "\n" : kCsvLineEnd;
  formatRoster(&List, records.encoding, lineEnd, [](std::string_view bytes) {
    printBlock(bytes);
    return inputEnded() ? 1 : 0;  // a write that failed ends the run
  });
  return endRun();
}

// Writes the roster over `file` as a save writes the data file: a new file
// flushed and renamed over it (over the file a link of that name points
// at). Returns 0, or 1 having said why not.
int exportToFile(const std::string& file, Terminal& terminal, Disk& disk, const RecordState& records) {
  std::string target = file;
  std::string resolved;
  bool dangling = false;
  if (disk.resolve(file, resolved, dangling) == 0) target = resolved;
  AtomicFile out(disk, target, target);
  int error = out.open();
  if (error == 0) {
    error = formatRoster(&List, records.encoding, kCsvLineEnd,
                         [&out](std::string_view bytes) { return out.write(bytes.data(), bytes.size()); });
  }
  if (error == 0) error = out.commit();
  const std::string shownFile = terminal.shownSystemText(file);
  if (error != 0) {
    printErrorLine(fillText(
        shownText(text::kExportFailed),
        {{"file", shownFile}, {"step", shownText(fileStepText(out.failedStep()))}, {"why", whyText(error)}}));
    return failed();
  }
  printBytes(
      fillText(shownText(text::kExported), {{"count", countText(countRecords())}, {"file", shownFile}}));
  printBytes("\n");
  return endRun();
}

// ---- The import. ----

// The column of `field`, as the console shows it.
std::string_view columnText(FieldId field) {
  static constexpr std::array<text::Id, kFieldCount> kColumns = {
      text::kColumnId,    text::kFieldName,      text::kFieldSex,     text::kSubjectChinese,
      text::kSubjectMath, text::kSubjectEnglish, text::kSubjectTotal,
  };
  return shownText(kColumns[static_cast<std::size_t>(field)]);
}

// Why `problem` is one, in words.
std::string faultText(const RosterProblem& problem, TextEncoding console) {
  const std::string cell = showWord(problem.cell, TextEncoding::kUtf8, console);
  const std::string value = std::to_string(problem.value);
  const std::string other = std::to_string(problem.other);
  const TextFields fields = {{"column", columnText(problem.field)},
                             {"cell", cell},
                             {"limit", value},
                             {"count", value},
                             {"total", value},
                             {"id", value},
                             {"sum", other},
                             {"first", other}};
  text::Id why = text::kRosterMissing;
  switch (problem.fault) {
    case RosterFault::kMissingColumn:
      why = text::kRosterMissingColumn;
      break;
    case RosterFault::kRepeatedColumn:
      why = text::kRosterRepeatedColumn;
      break;
    case RosterFault::kColumnCount:
      why = text::kRosterColumnCount;
      break;
    case RosterFault::kBadQuote:
      why = text::kRosterBadQuote;
      break;
    case RosterFault::kMissing:
      why = text::kRosterMissing;
      break;
    case RosterFault::kNotANumber:
      why = text::kRosterNotANumber;
      break;
    case RosterFault::kOutOfRange:
      why = text::kRosterOutOfRange;
      break;
    case RosterFault::kHasSpace:
      why = text::kRosterHasSpace;
      break;
    case RosterFault::kTooLong:
      why = text::kRosterTooLong;
      break;
    case RosterFault::kNotText:
      why = text::kRosterNotText;
      break;
    case RosterFault::kTotalDisagrees:
      why = text::kRosterTotalDisagrees;
      break;
    case RosterFault::kRepeatedId:
      why = text::kRosterRepeatedId;
      break;
  }
  return fillText(shownText(why), fields);
}

// One line on standard error about line `line` of the roster `shownFile`.
void printAtLine(std::string_view shownFile, long line, std::string_view what) {
  const std::string where =
      fillText(shownText(text::kAtLine), {{"file", shownFile}, {"line", std::to_string(line)}});
  printErrorLine(fillText(shownText(text::kRosterAtLine), {{"where", where}, {"why", what}}));
}

}  // namespace

int exportRoster(const std::string& file, Terminal& terminal, Disk& disk, Process& process) {
  RecordState& records = programRecordState();
  if (file != "-" && isDataFile(file, disk, process, records.target)) {
    printErrorLine(fillText(shownText(text::kExportIsDataFile), {{"file", terminal.shownSystemText(file)}}));
    return failed();
  }
  if (!loadSavedRecords(disk)) {
    printErrorLine(fillText(shownText(text::kExportUnreadable), {{"file", kDataFileName}}));
    return failed();
  }
  return file == "-" ? exportToOutput(disk, records) : exportToFile(file, terminal, disk, records);
}

int importRoster(const std::string& file, bool replace, Terminal& terminal, Disk& disk, Process& process) {
  RecordState& records = programRecordState();
  if (lockDataFile(disk, process, records) == DataFileLock::kInUse) {
    return failed();
  }
  const std::string shownFile = terminal.shownSystemText(file);
  std::string bytes;
  if (const int error = readWholeFile(disk, file, bytes)) {
    printErrorLine(
        fillText(shownText(text::kImportCannotRead), {{"file", shownFile}, {"why", whyText(error)}}));
    return failed();
  }
  readFile(&List);
  // A save would then leave out the records it could not read; a run keeps
  // such a file as it is, and so does the import.
  if (records.target.keepFile) {
    printErrorLine(fillText(shownText(text::kImportUnreadable), {{"file", kDataFileName}}));
    return failed();
  }
  const RosterRead roster = readRoster(bytes, records.encoding);
  if (!roster.problems.empty()) {
    for (const RosterProblem& problem : roster.problems)
      printAtLine(shownFile, problem.line, faultText(problem, terminal.outputEncoding()));
    printErrorLine(
        fillText(shownText(text::kImportBadRows),
                 {{"file", shownFile}, {"count", countText(static_cast<long>(roster.problems.size()))}}));
    return failed();
  }
  if (roster.records.empty()) {
    printErrorLine(fillText(shownText(text::kImportEmpty), {{"file", shownFile}}));
    return failed();
  }
  const std::vector<RosterClash> clashes = findClashes(&List, roster.records);
  if (!clashes.empty() && !replace) {
    for (const RosterClash& clash : clashes) {
      const std::string name(shownWord(clash.stored->name));
      printAtLine(
          shownFile, clash.line,
          fillText(shownText(text::kRosterClash), {{"id", std::to_string(clash.id)}, {"name", name}}));
    }
    printErrorLine(fillText(shownText(text::kImportClashes),
                            {{"file", shownFile}, {"count", countText(static_cast<long>(clashes.size()))}}));
    return failed();
  }
  const RosterMerge merge = mergeRoster(&List, roster.records);
  if (merge.outOfMemory) {
    printErrorLine(shownText(text::kImportOutOfMemory));
    return failed();
  }
  if (saveFile(&List) == 1) {
    printBytes(fillText(shownText(text::kImported), {{"file", shownFile},
                                                     {"count", countText(merge.added + merge.replaced)},
                                                     {"added", countText(merge.added)},
                                                     {"replaced", countText(merge.replaced)}}));
    printBytes("\n");
  }
  return endRun();
}
