// The entry point: loads the data file, then runs the menu loop until the
// user quits or the input ends.
#include <cstdlib>
#include <optional>

#include "console/add_screen.h"
#include "console/console.h"
#include "console/delete_screen.h"
#include "console/modify_screen.h"
#include "console/record_table.h"
#include "console/search_screen.h"
#include "console/texts.h"
#include "records/data_file.h"
#include "records/heap_hint.h"
#include "records/record_list.h"

namespace {

/// Prints the banner and the menu, ten lines, without clearing the console.
void welcome() {
  printLine(text::kBannerRule);
  printLine(text::kBannerTitle);
  printLine(text::kBannerAuthor);
  printLine(text::kMenuAdd);
  printLine(text::kMenuDelete);
  printLine(text::kMenuModify);
  printLine(text::kMenuSearch);
  printLine(text::kMenuList);
  printLine(text::kMenuQuit);
  printLine(text::kMenuChoose);
}

/// Clears the console, says goodbye and ends the process with status 0.
/// Does not return. Every change was saved when it was made.
[[noreturn]] void goodBye() {
  clearScreen();
  printLine(text::kFarewell);
  flushOutput();
  std::exit(0);
}

/// Ends the run through `main`'s return: flushes the output. Returns 0.
int finish() {
  flushOutput();
  return 0;
}

}  // namespace

int main() {
  initConsole();
  prepareHeapFor(kDataFileName);
  readFile(&List);
  for (;;) {
    welcome();
    const std::optional<std::int32_t> choice = readInt({text::kMenuChoose, true});
    if (!choice) return finish();
    switch (*choice) {
      case 1:
        printAddStuInfo();
        break;
      case 2:
        printDeleteStuInfo(&List);
        break;
      case 3:
        printFixStuInfo(&List);
        break;
      case 4:
        printSearchStuInfo(&List);
        break;
      case 5:
        printStuInfo(&List);
        break;
      case 0:
        goodBye();
      default:
        break;
    }
    if (inputEnded()) return finish();
    const Prompt again{text::kContinue, true};
    print(again);
    const std::optional<std::int32_t> answer = readInt(again);
    if (!answer || *answer == 0) return finish();
  }
}
