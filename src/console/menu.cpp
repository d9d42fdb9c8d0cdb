#include "console/menu.h"

#include <array>
#include <optional>

#include "console/console.h"
#include "console/screens.h"
#include "console/texts.h"
#include "records/record_list.h"

namespace {

// One entry of the menu: the number typed for it, its line, and its screen,
// which is shown the list (none for quitting).
struct MenuEntry {
  MenuItem item;
  std::int32_t number;
  text::Id line;
  void (*screen)(Node* head);
};

// The menu, in the order its lines are shown.
constexpr std::array<MenuEntry, 6> kMenu = {{
    {MenuItem::kAdd, 1, text::kMenuAdd, [](Node*) { printAddStuInfo(); }},
    {MenuItem::kDelete, 2, text::kMenuDelete, printDeleteStuInfo},
    {MenuItem::kModify, 3, text::kMenuModify, printFixStuInfo},
    {MenuItem::kSearch, 4, text::kMenuSearch, printSearchStuInfo},
    {MenuItem::kList, 5, text::kMenuList, printStuInfo},
    {MenuItem::kQuit, 0, text::kMenuQuit, nullptr},
}};

// The entry numbered `number`, or null when there is none.
const MenuEntry* entryNumbered(std::int32_t number) {
  for (const MenuEntry& entry : kMenu)
    if (entry.number == number) return &entry;
  return nullptr;
}

}  // namespace

std::int32_t menuNumber(MenuItem item) {
  for (const MenuEntry& entry : kMenu)
    if (entry.item == item) return entry.number;
  return -1;  // not reached: every item has its entry
}

void welcome() {
  printLine(text::kBannerRule);
  printLine(text::kBannerTitle);
  printLine(text::kBannerAuthor);
  for (const MenuEntry& entry : kMenu) printLine(entry.line);
  printLine(text::kMenuChoose);
}

MenuEnd runMenu() {
  for (;;) {
    welcome();
    const std::optional<std::int32_t> choice = readInt({text::kMenuChoose, true});
    if (!choice) return MenuEnd::kStop;
    if (const MenuEntry* entry = entryNumbered(*choice)) {
      if (entry->screen == nullptr) return MenuEnd::kQuit;
      entry->screen(&List);
    }
    if (inputEnded()) return MenuEnd::kStop;
    const Prompt again{text::kContinue, true};
    print(again);
    const std::optional<std::int32_t> answer = readInt(again);
    if (!answer || *answer == 0) return MenuEnd::kStop;
  }
}
