// Reading a whole record of the data file straight from the scanner's
// buffer, in place, when it has the usual form: the way nearly every
// record of a file is read.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "records/node.h"
#include "records/record_fields.h"
#include "records/token_scanner.h"

/// The stored sizes of a record's words, by word field.
using WordSizes = std::array<std::size_t, kWordFieldCount>;

/// Reads the fields of one record from the start of `held`, the bytes that
/// `TokenScanner::held` gives (followed by `kHeldPadding` NUL bytes), into `record`,
/// just as the scanner's `readInt` and `readWord` would read them one after
/// the other, and sets `sizes` to its words' sizes, when the record has the
/// usual form: every field on the line where it starts, after spaces and
/// tabs only; every number of one to nine digits, signed or not; every word
/// fitting its field; and a byte other than NUL after the last field, all
/// of it held. Returns how many bytes the record took, up to its last
/// digit, none of them a line end; 0 for a record of any other form (whose
/// reading is left to the scanner), `record` then partly written.
std::size_t readHeldRecord(std::string_view held, Node& record, WordSizes& sizes);
