// What the program does with each event a Windows console sends its control
// handler. Kept apart from the system calls, so that the choice can be
// tested on any system; terminal_windows.cpp acts on it.
#pragma once

#include <cstdint>

/// The events a console control handler is called with.
enum class ControlEvent {
  kCtrlC,      ///< Ctrl+C typed, or sent with GenerateConsoleCtrlEvent
  kCtrlBreak,  ///< Ctrl+Break typed, or sent
  kClose,      ///< the console window is being closed
  kLogoff,     ///< the user is logging off
  kShutdown,   ///< the system is shutting down
  kOther,      ///< a code this program does not know
};

/// Returns the event of the code a handler is given: CTRL_C_EVENT (0),
/// CTRL_BREAK_EVENT (1), CTRL_CLOSE_EVENT (2), CTRL_LOGOFF_EVENT (5) and
/// CTRL_SHUTDOWN_EVENT (6); any other code is `kOther`.
ControlEvent controlEventOf(std::uint32_t code);

/// What the handler does with one event.
struct ControlResponse {
  /// The run ends as at the end of input; the handler then never returns,
  /// since its return would let the system end the process at once (for
  /// close, logoff and shutdown) or the next handler end it (for Ctrl+C
  /// when the handler declines), possibly in the middle of a save. When
  /// false, the handler declines and the event goes to the next handler.
  bool endsRun;
  /// The console goes away with the event, and the system ends the process
  /// a few seconds after it even while the handler still waits: the end of
  /// the run must not wait for Enter.
  bool consoleGoes;
};

/// Returns what to do with `event`.
ControlResponse respondTo(ControlEvent event);

/// The exit code of a console program ended by Ctrl+C or Ctrl+Break
/// (STATUS_CONTROL_C_EXIT), which the program also ends with after any of
/// the events that end a run.
inline constexpr std::uint32_t kInterruptedExitCode = 0xC000013AU;
