// The pool's marks for a program built for no memory checker: none.
#include "records/pool_marks.h"

void markPoolBlock(void*, std::size_t) noexcept {}
void markLinkReadable(void*) noexcept {}
void markRecordTaken(void*, std::size_t) noexcept {}
void markRecordGiven(void*, std::size_t) noexcept {}
