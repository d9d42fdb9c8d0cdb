// Records written out as the data file holds them: one line each,
// "id name sex chinese math english total", in the file's encoding and
// with its line ends; the data file's save and the file of deleted records
// both write them so.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "records/buffer_text.h"
#include "records/disk.h"
#include "records/file_copy.h"
#include "records/node.h"
#include "records/record_fields.h"
#include "records/record_state.h"
#include "records/utf16_text.h"

/// Formats the records after `head`, one line each ending in `lineEnd`, and
/// hands them to `out(data, size)` in blocks; stops at the first block `out`
/// refuses. Returns 0 or what `out` returned.
template <typename Out>
int formatRecords(const Node* head, std::string_view lineEnd, Out&& out) {
  // One line is at most its fields, a space between each two and a line
  // end (stored as two bytes at least).
  const std::size_t maxLine = maxFieldBytes(1) + (kFieldCount - 1) + std::max<std::size_t>(lineEnd.size(), 2);
  std::unique_ptr<char[]> block(new char[kFileBlockSize]);
  char* const begin = block.get();
  char* cursor = begin;
  // A line end of one or two bytes, the disk's own, is stored as two bytes
  // whatever its length, and the cursor moved on by its length.
  const bool shortEnd = lineEnd.size() <= 2;
  char end[2] = {};
  if (shortEnd) lineEnd.copy(end, lineEnd.size());
  for (const Node* node = head->next; node != nullptr; node = node->next) {
    cursor = writeFields(
        cursor, *node,
        [](char* out, const char* stored, auto capacity) { return writeFieldText<capacity>(out, stored); },
        [](char* out, std::size_t) {
          *out = ' ';
          return out + 1;
        });
    if (shortEnd) {
      std::memcpy(cursor, end, 2);
      cursor += lineEnd.size();
    } else {
      cursor = writeBytes(cursor, lineEnd);
    }
    if (static_cast<std::size_t>(kFileBlockSize - (cursor - begin)) < maxLine) {
      if (const int error = out(begin, static_cast<std::size_t>(cursor - begin))) return error;
      cursor = begin;
    }
  }
  if (cursor != begin) return out(begin, static_cast<std::size_t>(cursor - begin));
  return 0;
}

/// Where formatted records go in their file.
enum class FormatAt {
  kStartOfFile,  ///< a whole file: a UTF-16 file's byte-order mark first
  kEndOfFile,    ///< after what the file holds: no mark
};

/// Formats the records after `head` as the data file of `state` holds
/// them, handing them to `out(data, size)` as `formatRecords` does: as they
/// are, with the disk's line ends; or, for a UTF-16 file, in UTF-16, with
/// the line end it had, after its mark at the start of a file. Returns 0 or
/// what `out` returned.
template <typename Out>
int formatFile(const Node* head, const Disk& disk, const RecordState& state, FormatAt at, Out&& out) {
  if (state.utf16 == Utf16Order::kNone) return formatRecords(head, disk.lineEnd(), out);
  std::string units(at == FormatAt::kStartOfFile ? utf16Mark(state.utf16) : std::string_view());
  units.reserve(kFileBlockSize * 2 + 4);  // two bytes a unit for each byte of UTF-8 at most
  const std::string_view lineEnd = state.utf16LineEnd.empty() ? disk.lineEnd() : state.utf16LineEnd;
  bool markWritten = false;
  const int error = formatRecords(head, lineEnd, [&](const char* data, std::size_t size) {
    appendUtf16(std::string_view(data, size), state.utf16, units);
    markWritten = true;
    const int refused = out(units.data(), units.size());
    units.clear();
    return refused;
  });
  if (error != 0 || markWritten || units.empty()) return error;
  return out(units.data(), units.size());  // no records: the mark alone
}
