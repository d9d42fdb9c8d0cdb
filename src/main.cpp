// The entry point: answers an option, or claims and loads the data file,
// then runs the menu loop until the user quits, the input ends or an
// interruption comes.
#include <cstdlib>
#include <span>

#include "console/command_line.h"
#include "console/console.h"
#include "console/terminal.h"
#include "console/texts.h"
#include "menu.h"
#include "records/data_file.h"
#include "records/data_file_lock.h"
#include "records/disk.h"
#include "records/heap_hint.h"
#include "records/record_list.h"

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
  systemTerminal().catchInterruptions();
  const ConsoleSession console(systemTerminal());
  const CommandLine commandLine = readCommandLine(
      std::span<const char* const>(argv + 1, argc > 1 ? static_cast<std::size_t>(argc - 1) : 0));
  if (commandLine.request != CommandLineRequest::kRun) return answerCommandLine(commandLine);
  // Another copy at work on the same file: its saves and ours would each
  // overwrite the other's records.
  if (lockDataFile(systemDisk(), programRecordState()) == DataFileLock::kInUse) {
    holdWindowUntilEnter();
    return 1;
  }
  prepareHeapFor(programRecordState().dataPath.c_str());
  readFile(&List);
  if (runMenu() == MenuEnd::kQuit) goodBye();
  return endRun();
}
