// What the program's arguments ask for, and the answers to them. With no
// argument the program runs its menus; with the path of a data file, as a
// file dropped on the program gives it, it runs them in that file's folder;
// it knows its options besides, and the modes that only read the data file
// and print it: the listing and the report.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "console/terminal.h"
#include "records/disk.h"
#include "records/process.h"
#include "records/record_order.h"

/// What the arguments ask the program to do.
enum class CommandLineRequest {
  kRun,      ///< no argument, or the path of a data file: run the menus
  kHelp,     ///< `--help`, `-h` or the system's own help option alone: print the usage
  kVersion,  ///< `--version` alone: print the version
  kList,     ///< `--list [--sort=FIELD]`: print the records' table
  kReport,   ///< `--report` alone: print the class's figures
  kExport,   ///< `--export FILE`: write every record to FILE as CSV (`-`: standard output)
  kImport,   ///< `--import FILE`, with `--replace` before or after FILE: add FILE's records
  kRefused,  ///< anything else
};

/// What the arguments after the program's name ask for.
struct CommandLine {
  CommandLineRequest request = CommandLineRequest::kRun;
  /// As the system gave it: for `kRefused`, the first argument that is not
  /// understood, or the first one too many when each is understood alone;
  /// for `kRun`, the data file's path, when one was given; for `kExport`
  /// and `kImport`, the FILE.
  std::string argument;
  /// For `kRun`: the folder of the data file named, to run in; empty for
  /// the current folder.
  std::string folder;
  /// For `kList`: the order `--sort=FIELD` asks for; the list's own without it.
  RecordOrder order = RecordOrder::kList;
  /// For `kImport`: `--replace` was given.
  bool replace = false;
  /// For `kRefused`: `argument` is `--export` or `--import`, and no FILE
  /// follows it.
  bool missingFileName = false;
};

/// Reads the arguments after the program's name, as `Terminal::arguments`
/// gives them. A single argument whose name is studentInfo.txt, by the
/// system's rule for names, is a run in its folder, the path being absolute
/// or relative to the current folder, or on Windows to a drive's current
/// folder ("Z:studentInfo.txt"), when the file is a plain file (or a link to
/// one), not there yet, or a link to nothing; any other path is refused, and
/// so is a folder that `followCommandLine` cannot enter. A mode's option
/// comes first, its own options after it (`--list --sort=name`, `--import
/// FILE --replace`); an option of a mode given without it, or after
/// anything else, is refused by name. `--export` and `--import` take their
/// FILE and nothing else after them (but `--replace`, once, for `--import`).
CommandLine readCommandLine(std::span<const std::string> arguments, Terminal& terminal, Disk& disk,
                            const Process& process);

/// True when `commandLine` asks for a mode that loads the data file in
/// `followCommandLine` (the listing, the report, the export, the import):
/// the heap may be readied
/// for it first, as for a run.
bool loadsDataFile(const CommandLine& commandLine);

/// Follows the command line in the live console session, before any file
/// is touched. A run enters its folder and returns nothing: the menus
/// follow. A mode runs (`listSavedRecords`, `reportSavedRecords`,
/// `exportRoster`, `importRoster`) and its status is returned. Anything else
/// is answered and its exit status returned: the usage, which names the
/// guide where this program's package put it, or "gradebook <version>" on
/// standard output, status 0 (1 when standard output could not be
/// written); or, for a refusal (and a folder that
/// cannot be entered), two lines on standard error, the argument named and
/// `--help` pointed to, then the console held as `holdWindowUntilEnter`
/// holds it, status 2.
std::optional<int> followCommandLine(const CommandLine& commandLine, Terminal& terminal, Disk& disk,
                                     Process& process);
