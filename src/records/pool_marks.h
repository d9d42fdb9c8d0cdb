// What the node pool tells a memory checker, so that the checker sees each
// record as a heap block of its own, as if the allocator had made it: one
// use after `delete`, or of room no record has, is then found as it would
// be without the pool. One file for each checker the program can be built
// for: pool_marks_plain.cpp (none), pool_marks_asan.cpp (AddressSanitizer),
// pool_marks_valgrind.cpp (valgrind's memcheck, ignored when the program
// runs without it).
#pragma once

#include <cstddef>

/// `block`, `size` bytes newly had from the allocator, holds no record yet:
/// none of it may be used.
void markPoolBlock(void* block, std::size_t size) noexcept;

/// `room`, a room given back (`markRecordGiven`), may have the free list's
/// link at its start read, before it is taken.
void markLinkReadable(void* room) noexcept;

/// `room`, `size` bytes of a pool block, is a record from now on, not yet
/// written.
void markRecordTaken(void* room, std::size_t size) noexcept;

/// `room`, `size` bytes, is no record any more: none of it may be used. The
/// pool marks it after writing its link there.
void markRecordGiven(void* room, std::size_t size) noexcept;
