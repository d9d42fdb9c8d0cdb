// The pool's marks for AddressSanitizer: room that is no record is
// poisoned, so that a use of it stops the program with a report.
#include <sanitizer/asan_interface.h>

#include "records/pool_marks.h"

void markPoolBlock(void* block, std::size_t size) noexcept { __asan_poison_memory_region(block, size); }
void markLinkReadable(void* room) noexcept { __asan_unpoison_memory_region(room, sizeof(void*)); }
void markRecordTaken(void* room, std::size_t size) noexcept { __asan_unpoison_memory_region(room, size); }
void markRecordGiven(void* room, std::size_t size) noexcept { __asan_poison_memory_region(room, size); }
