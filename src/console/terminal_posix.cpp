// The console's system side on POSIX systems.
#include <unistd.h>

#include <cerrno>

#include "console/terminal.h"
#include "records/posix_io.h"

bool outputIsTerminal() {
  // The static keeps the first call's answer for the whole run; any isatty result but 1 counts as
  // no terminal.
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return terminal;
}

bool writeOutput(const char* data, std::size_t size) { return writeAll(STDOUT_FILENO, data, size) == 0; }

bool writeError(const char* data, std::size_t size) { return writeAll(STDERR_FILENO, data, size) == 0; }

std::size_t readInput(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
    // A short read is returned as it is: 3 bytes ready give 3, whatever the capacity, and 0 means
    // the end.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return 0;
  }
}

// Cursor home, then erase the whole display.
const char* clearSequence() { return "\033[H\033[2J"; }
