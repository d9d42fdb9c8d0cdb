// What the data file's unit tests share: a fixture whose files are on a disk
// in memory, the records and events they expect, and records made in bulk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "memory_disk.h"
#include "records/data_file.h"
#include "records/data_file_names.h"
#include "records/disk.h"
#include "records/node.h"
#include "records/record_event.h"
#include "records/record_state.h"
#include "toolkit.h"

/// Appends `count` varied records after `head`. Returns the data file that
/// holds exactly them.
std::string appendRecords(Node& head, int count);

/// Each test has a record state of its own whose events it keeps, and its
/// files on a disk in memory of its own, `files`, where loads and saves go
/// unless given another disk. In a test, `writeWholeFile`, `readWholeFile`,
/// `fileBytes` and `directoryEntries` name the files of `files`, as the
/// toolkit's functions of those names do real ones.
class DataFileTest : public ::testing::Test {
 protected:
  void TearDown() override { freeRecords(head); }

  int load(Disk& disk, std::size_t blockSize = kFileBlockSize) {
    return readFile(&head, disk, state, blockSize);
  }
  int load() { return load(files); }
  int save(Disk& disk) { return saveFile(&head, disk, state); }
  int save() { return save(files); }

  /// Makes `bytes` the whole of the file `path`. Returns true.
  bool writeWholeFile(const std::string& path, std::string_view bytes) {
    files.setFile(path, bytes);
    return true;
  }
  /// Returns the bytes of the file `path`, or nothing when there is none.
  std::optional<std::string> readWholeFile(const std::string& path) const { return files.file(path); }
  /// Returns the bytes of the file `path`, or "<missing>".
  std::string fileBytes(const std::string& path) const { return files.file(path).value_or("<missing>"); }
  /// Returns the names of the files, sorted.
  std::vector<std::string> directoryEntries() const { return files.names(); }

  MemoryDisk files;
  EventLog events;
  RecordState state{.events = events.sink()};
  Node head{};
};

/// The files of a folder that holds the data file alone.
inline const std::vector<std::string> kJustTheFile = {kDataFileName};

/// Records as the data file holds them.
inline const std::string ann = "1 Ann F 90 85 77 252";
inline const std::string bob = "2 Bob M 1 2 3 6";
inline const std::string cy = "3 Cy M 1 1 1 3";

/// The events a load sends: records skipped over lines `first` to `last`,
/// NUL bytes (at the file's end), text after a record, a word cut to its
/// field.
RecordEvent skipped(long first, long last);
RecordEvent skipped(long line);
RecordEvent nuls(long first, long last, std::uint64_t count);
RecordEvent nulsAtEnd(long first, long last, std::uint64_t count);
RecordEvent stray(long line);
RecordEvent cut(long line, WordField field, const std::string& kept);
inline const RecordEvent kBackedUp{.kind = EventKind::kBackedUp};
inline const RecordEvent kSaveRefused{.kind = EventKind::kSaveRefused};
