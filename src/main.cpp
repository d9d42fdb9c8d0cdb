// The entry point: claims and loads the data file, then runs the menu loop
// until the user quits, the input ends or an interruption comes.
#include <cstdlib>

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

int main() {
  systemTerminal().catchInterruptions();
  const ConsoleSession console(systemTerminal());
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
