// The console control events that end a run on Windows, and the main
// thread's reads of input that they cut short: the only code of the
// program that runs on more than one thread. Built for Windows only; what
// each event does is decided in console/control_event.h.
#pragma once

#include <windows.h>

#include <atomic>

#include "platform/windows_io.h"

// The console control events that end the run (see `respondTo`), as the
// threads the system runs the handler on, one for each event, share them
// with the main thread, which reads the input and ends the process. Its
// states:
//
//   running --an event (its handler)--> interrupted, count 1 --another--> count 2, ...
//
//   - running: no event has ended the run (`count()` is 0). Reads of input
//     wait as long as the user takes.
//   - interrupted, count n: n events have ended the run. Only the handlers
//     move the count, each once, up. The first sets `signal_` as well; one
//     whose console goes away sets `consoleGoes_`, so that the end of the
//     run waits for no Enter. The main thread sees the count when it next
//     looks (`WindowsTerminal::interruption`, after each read and between
//     screens; a save in progress runs to its end first), ends the run as
//     at the end of the input, and ends the process with
//     kInterruptedExitCode: that alone ends the handlers.
//
// Beside the count, the main thread marks each of its reads of input
// (`readMarked`): `reading_` is set while it is in one, and
// `readingSince_` holds the count the read was begun for: 0 for the
// program's input, the count the run ended at for the wait for Enter in
// `holdConsole`, which only a later event cuts short. A read is not begun
// once the count is past that, and fails when the count moved during it.
//
// A handler never returns (see `ControlResponse`). After counting its event
// as number `mine` it looks every 20 ms, and while the main thread is in a
// read begun for a count below `mine` it calls CancelSynchronousIo on that
// thread: the read's ReadConsoleW or ReadFile then fails at once
// (ERROR_OPERATION_ABORTED), as at the end of the input, however long the
// user would have waited to type. CancelSynchronousIo cuts short whatever
// the thread is blocked in, a save's write too, so it is called only while
// `reading_` says that the thread reads. (The look and the call are two
// steps: a read that ends in between leaves the call to the thread's next
// blocking call, in the rare case that the handler thread is held up
// there.)
class Interruption {
 public:
  /// Installs the handler, for the calling thread as the main thread.
  void catchOnThisThread() {
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &mainThread_, 0,
                      FALSE, DUPLICATE_SAME_ACCESS);
    signal_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onControl, TRUE);
  }

  /// How many events have ended the run: 0 while it runs on.
  unsigned count() const { return events_; }

  /// True once an event came with which the console goes away.
  bool consoleGoes() const { return consoleGoes_; }

  /// Runs `read`, which reads from `input` into `got`, as the main thread's
  /// one way of waiting for input: marked, so that the handler of any event
  /// after the first `since` can cancel it, and not begun once such an
  /// event has come. A console read that Ctrl+C cut short gives nothing,
  /// sometimes before the handler has run: it is then given a moment (up to
  /// 200 ms, until `signal_`) to come. Returns false when the read failed
  /// or such an event came.
  template <typename Read>
  bool readMarked(HANDLE input, DWORD& got, unsigned since, Read read) {
    got = 0;
    readingSince_ = since;
    reading_ = true;
    const bool ok = events_ == since && read();
    reading_ = false;
    if (got == 0 && since == 0 && events_ == 0 && signal_ != nullptr && isConsole(input)) {
      ::WaitForSingleObject(signal_, 200);
    }
    return ok && events_ == since;
  }

 private:
  // The handler, on a thread of its own for each event: counts one that
  // ends the run and cancels the main thread's reads as said above.
  static BOOL WINAPI onControl(DWORD code);

  std::atomic<unsigned> events_{0};        // how many events have ended the run
  std::atomic<bool> consoleGoes_{false};   // the console is going away
  std::atomic<bool> reading_{false};       // the main thread is in a read of input
  std::atomic<unsigned> readingSince_{0};  // the count that read was begun for
  HANDLE mainThread_ = nullptr;            // set before the handler is installed
  HANDLE signal_ = nullptr;                // a manual-reset event, set at the first event
};

/// The one object, which the handler reaches here: the system gives it
/// nothing of ours.
extern Interruption controlEvents;
