// Reading a roster brought in from elsewhere: a CSV file as a spreadsheet
// saves it, or a file in the data file's own format, checked row by row as
// the add screen checks what is typed; and adding its records to the list.
// Works on bytes and the list in memory alone: no disk, no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/csv_text.h"
#include "records/node.h"
#include "records/record_fields.h"
#include "records/text_encoding.h"

/// What is wrong with a row of a roster, or with its header.
enum class RosterFault {
  kMissingColumn,   ///< the header has no column for `field`
  kRepeatedColumn,  ///< the header names `field`'s column twice
  kColumnCount,     ///< no header, and the row has `value` cells, not 6 or 7
  kBadQuote,        ///< a quoted cell is not closed, or has text after its closing quote
  kMissing,         ///< `field` is empty
  kNotANumber,      ///< `field` is `cell`, which is no whole number
  kOutOfRange,      ///< `field` is `cell`, a whole number beyond 32 bits
  kHasSpace,        ///< `field` is `cell`, which holds a space: a word of the data file holds none
  kTooLong,         ///< `field` is `cell`, which takes more than `value` bytes in the data file's encoding
  kNotText,         ///< `field` is `cell`, which is no text of the roster's encoding, or not one to store
  kTotalDisagrees,  ///< the total given, `value`, is not the scores' sum, `other`
  kRepeatedId,      ///< the student number `value` was already on line `other`
};

/// One fault found, and where.
struct RosterProblem {
  long line = 0;  ///< the roster's line, from 1, where the row starts
  RosterFault fault = RosterFault::kMissing;
  FieldId field = FieldId::kId;
  std::string cell = {};  ///< the cell at fault, in UTF-8, cut to some 60 bytes
  std::int64_t value = 0;
  std::int64_t other = 0;
};

/// One record read, and the line it starts on.
struct RosterRecord {
  long line = 0;
  Node record{};
};

/// What a roster gave.
struct RosterRead {
  /// How its text was read: UTF-8 (a UTF-16 file read as UTF-8 too), or the
  /// GB family's.
  TextEncoding encoding = TextEncoding::kUtf8;
  CsvDelimiter delimiter = CsvDelimiter::kComma;
  bool header = false;
  /// The rows that are records, in roster order, words in the data file's
  /// encoding; when `problems` holds any, not to be added.
  std::vector<RosterRecord> records;
  /// Every fault found, in line order; a header's first.
  std::vector<RosterProblem> problems;
};

/// Reads the roster `bytes`: UTF-8 with or without its byte-order mark,
/// UTF-16 after its mark, or, without a mark, the GB family's when its
/// words say so (weighed as the data file's are, `WordTally`; even
/// evidence gives the family of `fileEncoding`); fields delimited as
/// Excel's "sep=" line names (`namedDelimiter`), or else as
/// `detectDelimiter` finds. The first row is a header when a cell of it
/// names a column (`kRosterColumns`, in any order, each once; other
/// columns are passed over), and it must then name each but the total;
/// without one, the columns are the data file's, the total last or left
/// out. Every row is checked as the add screen checks what is typed, by the
/// same scanner: each number a whole number of 32 bits, each word one word,
/// text of the roster's encoding, fitting its field in `fileEncoding` (a
/// word too long is a fault, never cut). A total left out is computed as
/// the add screen computes it; one given must be that sum, but in a file
/// of the data file's own format (`CsvDelimiter::kSpace`), which holds
/// records as the program keeps them, it is kept as given, as the loader
/// keeps it. A student number given twice is a fault of the later row.
/// Words are stored in `fileEncoding`, without the apostrophe that a
/// roster's guard against formulas put before them (`unguardedText`).
RosterRead readRoster(std::string_view bytes, TextEncoding fileEncoding);

/// A record of a roster whose student number a record in the list has.
struct RosterClash {
  long line = 0;                 ///< the roster's line
  std::int32_t id = 0;           ///< the number
  const Node* stored = nullptr;  ///< the first record in the list with it
};

/// The records of `records` whose number a record after `head` has, in
/// roster order.
std::vector<RosterClash> findClashes(const Node* head, const std::vector<RosterRecord>& records);

/// What adding a roster did.
struct RosterMerge {
  long added = 0;
  long replaced = 0;
  bool outOfMemory = false;  ///< no memory for the new records: the list is unchanged
};

/// Adds `records` to the list after `head`: a record whose number the list
/// has overwrites, in place, the first record with it (its `next` kept);
/// the others go first in the list, in roster order, as the add screen puts
/// a new record first. All or nothing: when the new records cannot all be
/// had memory for, the list is left as it was.
RosterMerge mergeRoster(Node* head, const std::vector<RosterRecord>& records);
