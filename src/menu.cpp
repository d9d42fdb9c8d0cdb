/*
 * Shows the menu, runs the chosen screen and asks whether to go on, round after round, until a 0
 * or the end of input. The screens given a list share the one `List`, so `readFile` must have run
 * on it first, as `main` sees to.
 */
#include "menu.h"

#include <optional>

#include "console/add_screen.h"
#include "console/console.h"
#include "console/delete_screen.h"
#include "console/modify_screen.h"
#include "console/record_table.h"
#include "console/search_screen.h"
#include "console/texts.h"
#include "records/record_list.h"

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

MenuEnd runMenu() {
  for (;;) {
    welcome();
    const std::optional<std::int32_t> choice = readInt({text::kMenuChoose, true});
    if (!choice) return MenuEnd::kStop;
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
        // Only this 0 gives `kQuit`, on which `main` says goodbye; a 0 at the question below gives
        // `kStop`, which ends without it.
        return MenuEnd::kQuit;
      default:
        // An unlisted number, say 7, runs no screen but still leads to the question below.
        break;
    }
    // Input may have ended inside the screen just run; the question would then have no one to
    // answer it.
    if (inputEnded()) return MenuEnd::kStop;
    const Prompt again{text::kContinue, true};
    print(again);
    const std::optional<std::int32_t> answer = readInt(again);
    if (!answer || *answer == 0) return MenuEnd::kStop;
  }
}
