/*
 * Holds the console control handler: an event that ends the run is counted and signalled, then the
 * handler's thread stays here while the main thread finishes.
 */
#include "console/control_event.h"
#include "platform/interruption.h"

static_assert(CTRL_C_EVENT == 0 && CTRL_BREAK_EVENT == 1 && CTRL_CLOSE_EVENT == 2 && CTRL_LOGOFF_EVENT == 5 &&
              CTRL_SHUTDOWN_EVENT == 6);

Interruption controlEvents;

BOOL WINAPI Interruption::onControl(DWORD code) {
  const ControlResponse response = respondTo(controlEventOf(code));
  if (!response.endsRun) return FALSE;
  Interruption& self = controlEvents;
  if (response.consoleGoes) self.consoleGoes_ = true;
  const unsigned mine = ++self.events_;
  if (self.signal_ != nullptr) ::SetEvent(self.signal_);
  for (;;) {
    // Repeated, since a cancel made before the read blocks finds nothing to cancel.
    if (self.reading_ && self.readingSince_ < mine && self.mainThread_ != nullptr) {
      ::CancelSynchronousIo(self.mainThread_);
    }
    ::Sleep(20);
  }
}
