// A hint to the heap before the data file is loaded: a large file becomes
// as many heap blocks, and how the heap gets its memory from the system
// decides much of what loading it costs.
#pragma once

#include <string>

class Disk;

/// Prepares the heap for loading the data file at `path` on `disk` into records: on
/// Linux with the GNU C library, when the file is large, the heap is grown
/// once by about what its records will need and that memory is marked for
/// transparent huge pages (used when the system allows them on request), so
/// that it is faulted in 2 MiB at a time instead of 4 KiB. Touches no record
/// and changes nothing the program shows; does nothing elsewhere, or when
/// the file is small or missing.
void prepareHeapFor(Disk& disk, const std::string& path);
