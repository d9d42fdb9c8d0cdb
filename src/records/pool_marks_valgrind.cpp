// The pool's marks for valgrind's memcheck: each record is a block of the
// checker's own (its leaks are found too, the pool's blocks holding them
// being then ignored by the leak check), and room that is no record may
// not be used. Without valgrind each mark is a few instructions that do
// nothing.
#include <valgrind/memcheck.h>

#include "records/pool_marks.h"

void markPoolBlock(void* block, std::size_t size) noexcept { VALGRIND_MAKE_MEM_NOACCESS(block, size); }

void markLinkReadable(void* room) noexcept { VALGRIND_MAKE_MEM_DEFINED(room, sizeof(void*)); }

void markRecordTaken(void* room, std::size_t size) noexcept { VALGRIND_MALLOCLIKE_BLOCK(room, size, 0, 0); }

void markRecordGiven(void* room, std::size_t) noexcept { VALGRIND_FREELIKE_BLOCK(room, 0); }
