// The entry point: claims and loads the data file, then runs the menu loop
// until the user quits or the input ends.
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

/// Clears the console, says goodbye and ends the process with status 0,
/// without returning. Every change was saved when it was made.
[[noreturn]] void goodBye() {
  clearScreen();
  printLine(text::kFarewell);
  flushOutput();
  std::exit(0);
}

}  // namespace

int main() {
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
  return 0;  // the session writes the rest of the output as it ends
}
