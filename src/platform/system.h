// What the program takes from the system it runs on: its disk, its terminal
// and a hint to its heap, one file each for POSIX systems and Windows in
// this folder (the hint one for both). Only the entry point (and tests and
// benchmarks that run the program's code on the real system) asks for them;
// everything else is given the disk or terminal to use.
#pragma once

#include <string>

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

/// Prepares the heap for loading the data file at `path` on `disk` into
/// records (heap_hint.cpp). A large file becomes as many heap blocks, and
/// how the heap gets its memory from the system decides much of what
/// loading it costs: on Linux with the GNU C library, when the file is
/// large, the heap is grown once by about what its records will need and
/// that memory is marked for transparent huge pages (used when the system
/// allows them on request), so that it is faulted in 2 MiB at a time
/// instead of 4 KiB. Touches no record and changes nothing the program
/// shows; does nothing elsewhere, or when the file is small or missing.
void prepareHeapFor(Disk& disk, const std::string& path);
