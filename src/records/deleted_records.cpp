#include "records/deleted_records.h"

#include <cerrno>
#include <cstdint>
#include <new>

#include "records/data_file_names.h"
#include "records/file_step.h"
#include "records/record_event.h"
#include "records/record_format.h"

bool keepDeletedRecord(const Node& record) {
  return keepDeletedRecord(record, *programRecordState().disk, programRecordState());
}

namespace {

// Adds the line of `record` to the open file `handle`, `size` bytes long
// when opened, and flushes it. Returns 0 or a code, and sets `step` to what
// failed.
int appendRecord(const Node& record, Disk& disk, const RecordState& state, FileHandle handle,
                 std::uint64_t size, FileStep& step) {
  // The record alone, after a head of its own.
  Node alone = record;
  alone.next = nullptr;
  Node head{};
  head.next = &alone;
  step = FileStep::kWrite;
  int error = 0;
  try {
    error =
        formatFile(&head, disk, state, size == 0 ? FormatAt::kStartOfFile : FormatAt::kEndOfFile,
                   [&](const char* data, std::size_t length) { return disk.write(handle, data, length); });
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (error != 0) return error;
  step = FileStep::kSync;
  return disk.sync(handle);
}

}  // namespace

bool keepDeletedRecord(const Node& record, Disk& disk, RecordState& state) {
  FileHandle handle = -1;
  std::uint64_t size = 0;
  FileStep step = FileStep::kOpenForAppend;
  int error = disk.openForAppend(kDeletedFileName, state.target.path, handle, size);
  if (error == 0) {
    error = appendRecord(record, disk, state, handle, size, step);
    // What a failed write or flush left of the line goes, so that the next
    // line starts on a line of its own; when that cannot be done either,
    // the file ends in part of a line, which a reader reports.
    if (error != 0) disk.resize(handle, size);
    const int closed = disk.close(handle);
    if (error == 0 && closed != 0) {
      step = FileStep::kCloseAppended;
      error = closed;
    }
  }
  if (error == 0) return true;
  state.events({.kind = EventKind::kKeepDeletedFailed, .step = step, .error = error});
  return false;
}
