/*
 * Classifies in two steps without side effects: a numeric code becomes an event, and the event
 * becomes two flags. Code 3, for example, becomes kOther, and both flags are then false.
 */
#include "console/control_event.h"

ControlEvent controlEventOf(std::uint32_t code) {
  switch (code) {
    case 0:
      return ControlEvent::kCtrlC;
    case 1:
      return ControlEvent::kCtrlBreak;
    case 2:
      return ControlEvent::kClose;
    case 5:
      return ControlEvent::kLogoff;
    case 6:
      return ControlEvent::kShutdown;
    default:
      return ControlEvent::kOther;
  }
}

ControlResponse respondTo(ControlEvent event) {
  switch (event) {
    case ControlEvent::kCtrlC:
    case ControlEvent::kCtrlBreak:
      return {.endsRun = true, .consoleGoes = false};
    case ControlEvent::kClose:
    case ControlEvent::kLogoff:
    case ControlEvent::kShutdown:
      return {.endsRun = true, .consoleGoes = true};
    case ControlEvent::kOther:
      break;
  }
  // Placed after the switch so that a value outside the enumerators is declined too.
  return {.endsRun = false, .consoleGoes = false};
}
