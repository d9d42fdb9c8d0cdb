// The entry point: answers an option, or claims and loads the data file (in
// the folder of the one named, if one is), then runs the menu loop until
// the user quits, the input ends or an interruption comes.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "console/console.h"
#include "console/menu.h"
#include "console/terminal.h"
#include "console/texts.h"
#include "platform/system.h"
#include "records/data_file.h"
#include "records/data_file_lock.h"
#include "records/disk.h"
#include "records/record_list.h"
#include "records/record_state.h"

namespace {

/// Clears the console, says goodbye and ends the process, without
/// returning: with status 0 when every change was saved as it was made.
[[noreturn]] void goodBye() {
  clearScreen();
  printLine(text::kFarewell);
  std::exit(endRun());
}

}  // namespace

int main(int argc, char* argv[]) {
  Terminal& terminal = systemTerminal();
  terminal.catchInterruptions();
  RecordState& records = startProgramRecordState(systemDisk());
  const ConsoleSession console(terminal, records);
  const std::vector<std::string> arguments = terminal.arguments(argc, argv);
  const CommandLine commandLine = readCommandLine(arguments, terminal, systemDisk(), systemProcess());
  // The modes that load the records grow the heap for them first, as a run does.
  if (commandLine.request == CommandLineRequest::kExport ||
      commandLine.request == CommandLineRequest::kImport)
    prepareHeapFor(systemDisk(), kDataFileName);
  // From here on the program works in the data file's folder.
  if (const std::optional<int> status =
          followCommandLine(commandLine, terminal, systemDisk(), systemProcess()))
    return *status;
  // Another copy at work on the same file: its saves and ours would each
  // overwrite the other's records.
  if (lockDataFile(systemDisk(), systemProcess(), records) == DataFileLock::kInUse) {
    holdWindowUntilEnter();
    return 1;
  }
  prepareHeapFor(systemDisk(), records.target.path);
  readFile(&List);
  if (runMenu() == MenuEnd::kQuit) goodBye();
  return endRun();
}
