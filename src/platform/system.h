// The system's own disk and terminal, one file each for POSIX systems and
// Windows in this folder. Only the entry point (and tests that run the
// program's code on the real system) asks for them; everything else is
// given the one to use.
#pragma once

#include "console/terminal.h"
#include "records/disk.h"
#include "records/process.h"

/// Returns the disk of the machine the program runs on.
Disk& systemDisk();

/// Returns the calls of the process the program runs in.
Process& systemProcess();

/// Returns the terminal of the process the program runs in. The first call
/// makes it, and readies the standard streams for it: on POSIX systems a
/// closed standard descriptor is opened on the null device (a closed
/// standard input then reads as ended, a closed output still fails), and
/// SIGPIPE is ignored. Call it first, before anything opens a file.
Terminal& systemTerminal();
