// The menu loop: the banner and menu, the chosen screen, the continue
// question, over and over. The entry point runs it once; tests and the fuzzer
// run it many times in one process, each over its own input.
#pragma once

#include <cstdint>

/// What the menu offers: its screens, and quitting.
enum class MenuItem { kAdd, kDelete, kModify, kSearch, kList, kQuit };

/// The number the user types for `item`.
std::int32_t menuNumber(MenuItem item);

/// How a run of the menu loop ended.
enum class MenuEnd {
  kStop,  ///< the answer 0 to the continue question, or the end of the input
  kQuit,  ///< menu entry 0: the caller says goodbye and ends the process
};

/// Prints the banner and the menu, ten lines, without clearing the console.
void welcome();

/// Runs the menu loop over `List` until the user quits or stops, or the
/// input ends, in the console session that lives, once the data file is
/// loaded. Returns how it ended, as soon as it did.
MenuEnd runMenu();
