#include "console/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/list_mode.h"
#include "console/report_mode.h"
#include "console/roster_modes.h"
#include "console/texts.h"
#include "records/data_file_names.h"
#include "records/path_parts.h"

// The version is the project's own, and the guide's folder is where the
// install puts it, relative to the program's (CMakeLists.txt): both given to
// this file alone.
#ifndef GRADEBOOK_VERSION
#error "GRADEBOOK_VERSION must be defined by the build"
#endif
#ifndef GRADEBOOK_GUIDE_FOLDER
#error "GRADEBOOK_GUIDE_FOLDER must be defined by the build"
#endif

namespace {

/// The guide for the browser, and the one for a plain text editor (Notepad)
/// that a Windows package puts beside it.
constexpr std::string_view kGuideName = "使用说明.html";
constexpr std::string_view kPlainGuideName = "使用说明.txt";

bool isHelp(std::string_view argument, Terminal& terminal) {
  const std::string_view own = terminal.systemHelpOption();
  return argument == "--help" || argument == "-h" || (!own.empty() && argument == own);
}

// The folder part of `path`, up to and with the separator that ends it
// (so that a root stays a root), or the drive of a drive-relative path on
// Windows; empty when it has none.
std::string_view folderOf(std::string_view path, const Process& process) {
  return process.pathParts(path).folder;
}

bool isPlainFile(Disk& disk, const std::string& path) {
  FileFacts facts;
  return disk.inspect(path, facts) == 0 && facts.exists && facts.regular();
}

// True when `path` names the data file by its name: a plain file, nothing
// yet (the first save makes it), or a link to nothing, which the start then
// names. A folder part that names no folder is refused when it is entered.
bool namesDataFile(std::string_view path, Disk& disk, const Process& process) {
  const std::string_view name = path.substr(folderOf(path, process).size());
  if (!process.sameFileName(name, kDataFileName)) return false;
  FileFacts facts;
  return disk.inspect(std::string(path), facts) == 0 && (!facts.exists || facts.regular());
}

// The full path of the guide of this program: where the install put it
// (the share folder beside the program's own), else beside the program (a
// build tree, the Windows package). Nothing when there is neither.
std::optional<std::string> findGuide(Disk& disk, Process& process) {
  std::string program;
  if (process.programFile(program) != 0) return std::nullopt;
  const std::string folder(folderOf(program, process));
  if (folder.empty()) return std::nullopt;
  const std::string installed = folder + GRADEBOOK_GUIDE_FOLDER + "/" + std::string(kGuideName);
  for (const std::string& candidate : {installed, folder + std::string(kGuideName)}) {
    std::string full;
    if (process.realPath(candidate, full) == 0 && isPlainFile(disk, full)) return full;
  }
  return std::nullopt;
}

// The usage as the console shows it: its text, the system's own help
// option, the keys that end the input here, and where the guide is, each
// path as the system gave it.
std::string usage(Terminal& terminal, Disk& disk, Process& process) {
  std::string shown(shownText(text::kUsage));
  shown += '\n';
  if (const std::string_view option = terminal.systemHelpOption(); !option.empty()) {
    shown += fillText(shownText(text::kUsageSystemHelp), {{"option", option}});
    shown += '\n';
  }
  shown += '\n';
  shown += shownText(terminal.endOfInputKeys() == EndOfInputKeys::kCtrlD ? text::kUsageEndCtrlD
                                                                         : text::kUsageEndCtrlZ);
  shown += '\n';
  const std::optional<std::string> guide = findGuide(disk, process);
  if (!guide) {
    shown += shownText(text::kUsageNoGuide);
    shown += '\n';
    return shown;
  }
  shown += fillText(shownText(text::kUsageGuide), {{"path", terminal.shownSystemText(*guide)}});
  shown += '\n';
  const std::string plain = std::string(folderOf(*guide, process)) + std::string(kPlainGuideName);
  if (isPlainFile(disk, plain)) {
    shown += fillText(shownText(text::kUsagePlainGuide), {{"path", terminal.shownSystemText(plain)}});
    shown += '\n';
  }
  return shown;
}

// A command line of `request` about `argument`.
CommandLine commandFor(CommandLineRequest request, const std::string& argument = {}) {
  CommandLine read;
  read.request = request;
  read.argument = argument;
  return read;
}

// The refusal of `argument`, or of `option` that wants a file name after it.
CommandLine refusal(const std::string& argument) {
  return commandFor(CommandLineRequest::kRefused, argument);
}
CommandLine missingFileName(const std::string& option) {
  CommandLine read = refusal(option);
  read.missingFileName = true;
  return read;
}

// The export's own options, after `--export`: its FILE alone.
CommandLine readExportArguments(std::span<const std::string> options) {
  if (options.empty()) return missingFileName("--export");
  if (options.size() > 1) return refusal(options[1]);
  return commandFor(CommandLineRequest::kExport, options[0]);
}

// The import's own options, after `--import`: its FILE, with `--replace`
// once before or after it.
CommandLine readImportArguments(std::span<const std::string> options) {
  CommandLine read = commandFor(CommandLineRequest::kImport);
  bool file = false;
  for (const std::string& option : options) {
    if (option == "--replace" && !read.replace) {
      read.replace = true;
    } else if (!file) {
      read.argument = option;
      file = true;
    } else {
      return refusal(option);
    }
  }
  if (!file) return missingFileName("--import");
  return read;
}

// Says that `commandLine`'s argument is not understood (or wants a file
// name after it) and where the usage is, lets a window of its own be read,
// and gives the status of a usage error.
int refuse(const CommandLine& commandLine, Terminal& terminal) {
  const text::Id why = commandLine.missingFileName ? text::kMissingFileName : text::kUnknownArgument;
  printErrorLine(fillText(shownText(why), {{"argument", terminal.shownSystemText(commandLine.argument)}}));
  printErrorLine(shownText(text::kTryHelp));
  holdWindowUntilEnter();
  return 2;
}

// The fields `--sort=` takes, by their names.
constexpr std::array<std::pair<std::string_view, RecordOrder>, 7> kSortFields = {{
    {"id", RecordOrder::kId},
    {"name", RecordOrder::kName},
    {"sex", RecordOrder::kSex},
    {"chinese", RecordOrder::kChinese},
    {"math", RecordOrder::kMath},
    {"english", RecordOrder::kEnglish},
    {"total", RecordOrder::kTotal},
}};

// The listing's own options, after `--list`: `--sort=FIELD`, once.
CommandLine readListArguments(std::span<const std::string> options) {
  constexpr std::string_view kSort = "--sort=";
  CommandLine read = commandFor(CommandLineRequest::kList);
  for (std::size_t at = 0; at < options.size(); ++at) {
    const std::string& option = options[at];
    const auto* const field = std::find_if(kSortFields.begin(), kSortFields.end(), [&](const auto& known) {
      return option.starts_with(kSort) && option.substr(kSort.size()) == known.first;
    });
    if (at > 0 || field == kSortFields.end()) return refusal(option);
    read.order = field->second;
  }
  return read;
}

// The report's own options, after `--report`: none.
CommandLine readReportArguments(std::span<const std::string> options) {
  if (!options.empty()) return refusal(options.front());
  return commandFor(CommandLineRequest::kReport);
}

}  // namespace

CommandLine readCommandLine(std::span<const std::string> arguments, Terminal& terminal, Disk& disk,
                            const Process& process) {
  // A mode's option first, then its own options.
  if (!arguments.empty()) {
    if (arguments.front() == "--list") return readListArguments(arguments.subspan(1));
    if (arguments.front() == "--report") return readReportArguments(arguments.subspan(1));
    if (arguments.front() == "--export") return readExportArguments(arguments.subspan(1));
    if (arguments.front() == "--import") return readImportArguments(arguments.subspan(1));
  }
  CommandLine result;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    CommandLine read = refusal(argument);
    if (isHelp(argument, terminal)) {
      read = commandFor(CommandLineRequest::kHelp);
    } else if (argument == "--version") {
      read = commandFor(CommandLineRequest::kVersion);
    } else if (namesDataFile(argument, disk, process)) {
      read = commandFor(CommandLineRequest::kRun, argument);
      read.folder = folderOf(argument, process);
    }
    if (read.request == CommandLineRequest::kRefused || at > 0) return refusal(argument);
    result = read;
  }
  return result;
}

bool loadsDataFile(const CommandLine& commandLine) {
  switch (commandLine.request) {
    case CommandLineRequest::kList:
    case CommandLineRequest::kReport:
    case CommandLineRequest::kExport:
    case CommandLineRequest::kImport:
      return true;
    case CommandLineRequest::kRun:
    case CommandLineRequest::kHelp:
    case CommandLineRequest::kVersion:
    case CommandLineRequest::kRefused:
      return false;
  }
  return false;
}

std::optional<int> followCommandLine(const CommandLine& commandLine, Terminal& terminal, Disk& disk,
                                     Process& process) {
  switch (commandLine.request) {
    case CommandLineRequest::kRun:
      if (commandLine.folder.empty() || process.enterFolder(commandLine.folder) == 0) return std::nullopt;
      return refuse(commandLine, terminal);
    case CommandLineRequest::kHelp:
      printBytes(usage(terminal, disk, process));
      break;
    case CommandLineRequest::kVersion:
      printBytes(fillText(shownText(text::kVersion), {{"version", GRADEBOOK_VERSION}}));
      printBytes("\n");
      break;
    case CommandLineRequest::kList:
      return listSavedRecords(commandLine.order, disk);
    case CommandLineRequest::kReport:
      return reportSavedRecords(terminal, disk);
    case CommandLineRequest::kExport:
      return exportRoster(commandLine.argument, terminal, disk, process);
    case CommandLineRequest::kImport:
      return importRoster(commandLine.argument, commandLine.replace, terminal, disk, process);
    case CommandLineRequest::kRefused:
      return refuse(commandLine, terminal);
  }
  return endRun();
}
