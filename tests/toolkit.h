// What gradebook's tests, fuzz targets and benchmarks share: scratch
// directories, whole files, records written out independently of the
// program's own formatting, a log of the record layer's events, and disks
// that pass their calls on to another (the real one, or one in memory), or
// fail them, or end the process at a chosen call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "memory_disk.h"
#include "platform/system.h"
#include "records/disk.h"
#include "records/record_event.h"
#include "records/record_state.h"

// Only declared, so that the end-to-end tests, which never see a record,
// are not rebuilt with it.
struct Node;

// ---- Files and directories. ----

/// Returns the bytes of the file `path`, or nothing when it is missing or
/// not a regular file.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

/// Makes `bytes` the whole of the file `path`. Returns false when it cannot.
bool writeWholeFile(const std::filesystem::path& path, std::string_view bytes);

/// Converts `in` from the encoding `from` into `to` by the system's iconv,
/// the tests' own judge of what a text is in an encoding. Nothing when iconv
/// has no such converter or refuses a byte of `in`.
std::optional<std::string> byIconv(const char* to, const char* from, std::string_view in);

/// Returns the UTF-8 `text` as a UTF-16 file holds it, by iconv: its
/// byte-order mark, then its units, big-endian or little-endian.
std::string utf16File(bool bigEndian, std::string_view text);

/// Returns the names of the entries of `directory`, sorted.
std::vector<std::string> directoryEntries(const std::filesystem::path& directory = ".");

/// Returns the name of `kind` as the program spells it ("kSaveFailed").
const char* eventKindName(EventKind kind);

/// Prints `event` for a test's failure message.
std::ostream& operator<<(std::ostream& out, const RecordEvent& event);

/// The record layer's events, kept for a test to look at.
class EventLog {
 public:
  EventLog() = default;
  EventLog(const EventLog&) = delete;  // the sink points at this log
  EventLog& operator=(const EventLog&) = delete;

  /// Returns a sink that adds every event it receives to this log.
  EventSink sink();

  const std::vector<RecordEvent>& events() const { return events_; }
  std::size_t size() const { return events_.size(); }
  bool empty() const { return events_.empty(); }
  const RecordEvent& operator[](std::size_t index) const { return events_[index]; }
  void clear();

 private:
  std::vector<RecordEvent> events_;
};

/// Options of a `ScratchDirectory`.
struct ScratchOptions {
  /// Make the directory the current one while the object lives.
  bool enter = true;
  /// Where to make the directory; the system's temporary directory when empty.
  std::filesystem::path parent = {};
};

/// A new, empty, uniquely named directory, removed with everything in it
/// (permissions a test took away included) when the object goes.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(ScratchOptions options = {});
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  /// Returns the directory's absolute path; empty when it could not be made.
  const std::filesystem::path& path() const { return path_; }

 private:
  ScratchOptions options_;
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// ---- Records, written out as the data file and the table show them. ----

/// One record's fields as plain values. Wider than a record's, so that
/// expected rows can be written with any literal.
struct Fields {
  std::int64_t id = 0;
  std::string name;
  std::string sex;
  std::int64_t chinese = 0;
  std::int64_t math = 0;
  std::int64_t english = 0;
  std::int64_t total = 0;

  friend bool operator==(const Fields&, const Fields&) = default;
};

/// Prints `record` as its data-file line, for a test's failure message.
void PrintTo(const Fields& record, std::ostream* out);

/// Returns the data-file line of `record`, without its line end:
/// "1001 Alice F 90 85 77 252".
std::string dataLine(const Fields& record);

/// Returns the table row of `record` with its line end, without the rule
/// under it: "1001|Alice\t|F\t|90\t|85\t|77\t|252\t|\n".
std::string tableRow(const Fields& record);

/// Returns the fields of `node`.
Fields fieldsOf(const Node& node);

/// Returns a record (unlinked) with the fields of `record`, its words cut
/// to their fields' capacity.
Node nodeOf(const Fields& record);

/// Returns the records after `head`, in list order.
std::vector<Fields> recordsOf(const Node& head);

/// Returns the records after `head` as data-file lines, in list order.
std::vector<std::string> recordLines(const Node& head);

/// Returns the data file that holds `lines`, each with a line end.
std::string dataFileOf(const std::vector<std::string>& lines);

/// Returns a data file of 200 records, 4.2 KB: longer than the 4 KB from
/// which glibc's own stand-in for reserving space (posix_fallocate where the
/// file system has no such call) fails on a file open for writing only.
std::string fourKilobyteDataFile();

/// Frees every record after `head` and empties the list.
void freeRecords(Node& head);

/// The sum of three scores as a total is kept: wrapped to 32 bits.
std::int32_t wrappedSum(std::int64_t chinese, std::int64_t math, std::int64_t english);

// ---- Disks. ----

/// A disk that passes every call on to another, the system's by default.
/// Disks for tests derive from it and override only where they differ.
class ForwardingDisk : public Disk {
 public:
  explicit ForwardingDisk(Disk& next = systemDisk()) : next_(next) {}

  int openForRead(const std::string& path, FileHandle& handle) override {
    return next_.openForRead(path, handle);
  }
  int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) override {
    return next_.read(handle, buffer, capacity, got);
  }
  int createTempFor(const std::string& target, const std::string& like, FileHandle& handle,
                    std::string& tempPath) override {
    return next_.createTempFor(target, like, handle, tempPath);
  }
  int createNew(const std::string& path, const std::string& like, FileHandle& handle) override {
    return next_.createNew(path, like, handle);
  }
  int openForUpdate(const std::string& path, FileHandle& handle) override {
    return next_.openForUpdate(path, handle);
  }
  int openForAppend(const std::string& path, const std::string& like, FileHandle& handle,
                    std::uint64_t& size) override {
    return next_.openForAppend(path, like, handle, size);
  }
  int resize(FileHandle handle, std::uint64_t size) override { return next_.resize(handle, size); }
  int write(FileHandle handle, const char* data, std::size_t size) override {
    return next_.write(handle, data, size);
  }
  int sync(FileHandle handle) override { return next_.sync(handle); }
  int close(FileHandle handle) override { return next_.close(handle); }
  int replace(const std::string& from, const std::string& to) override { return next_.replace(from, to); }
  int remove(const std::string& path) override { return next_.remove(path); }
  int inspect(const std::string& path, FileFacts& facts) override { return next_.inspect(path, facts); }
  int resolve(const std::string& path, std::string& resolved, bool& dangling) override {
    return next_.resolve(path, resolved, dangling);
  }
  int listDirectory(const std::string& path, std::vector<std::string>& names) override {
    return next_.listDirectory(path, names);
  }
  std::string_view lineEnd() const override { return next_.lineEnd(); }

 protected:
  Disk& next_;
};

/// The kinds of call a `Disk` takes.
enum class DiskCall {
  kOpenForRead,
  kRead,
  kCreateTemp,
  kWrite,
  kSync,
  kClose,
  kReplace,
  kRemove,
  kCreateNew,
  kOpenForUpdate,
  kResize,
  kInspect,
  kOpenForAppend,
  kCount
};

/// Returns the name of the `Disk` function that `call` stands for.
const char* callName(DiskCall call);

/// The status with which a `FaultyDisk` ends the process at a fault that
/// says so.
inline constexpr int kFaultExitStatus = 42;

/// A disk that counts its calls of each kind and, at the chosen ones, fails
/// them or ends the process there (as a crash or a kill would, with
/// `_exit`, so that nothing more reaches the disk). It passes its calls on
/// to the disk it is given, or to an empty disk in memory of its own.
class FaultyDisk final : public ForwardingDisk {
 public:
  /// What happens at a fault.
  enum class Action {
    kFail,        ///< the call fails with the fault's error
    kExitBefore,  ///< the process ends before the call reaches the disk
    kExitAfter,   ///< the process ends once the call has been made
  };
  /// The `k`-th call (from 1) of kind `call` does `action`.
  struct Fault {
    DiskCall call;
    int k;
    int error = 0;
    Action action = Action::kFail;
  };

  /// Fails as `faults` say, over an empty disk in memory of its own.
  explicit FaultyDisk(std::vector<Fault> faults = {})
      : FaultyDisk(std::make_unique<MemoryDisk>(), std::move(faults)) {}
  /// Fails as `faults` say, passing its calls on to `next`: a test's
  /// `MemoryDisk`, or `systemDisk()` where the files must be real ones.
  explicit FaultyDisk(Disk& next, std::vector<Fault> faults = {})
      : ForwardingDisk(next), faults_(std::move(faults)) {}

  /// Returns how many calls of kind `call` were made.
  int calls(DiskCall call) const { return calls_[static_cast<int>(call)]; }
  /// Returns the kinds of the calls made, in order.
  const std::vector<DiskCall>& history() const { return history_; }
  /// Returns true once a fault has failed a call.
  bool fired() const { return fired_; }
  /// Returns true when a failed call closed a file opened for reading: once
  /// its data were read, such a failure loses nothing.
  bool firedOnReadClose() const { return firedOnReadClose_; }
  /// Makes the disk's text files end their lines in `lineEnd`.
  void setLineEnd(std::string_view lineEnd) { lineEnd_ = lineEnd; }

  int openForRead(const std::string& path, FileHandle& handle) override;
  int read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) override;
  int createTempFor(const std::string& target, const std::string& like, FileHandle& handle,
                    std::string& tempPath) override;
  int createNew(const std::string& path, const std::string& like, FileHandle& handle) override;
  int openForUpdate(const std::string& path, FileHandle& handle) override;
  int openForAppend(const std::string& path, const std::string& like, FileHandle& handle,
                    std::uint64_t& size) override;
  int resize(FileHandle handle, std::uint64_t size) override;
  /// A failed inspection fails; one made to set `facts` (see `setFacts`)
  /// reports those facts about the data file, and the truth about others.
  int inspect(const std::string& path, FileFacts& facts) override;
  /// Makes `inspect` report what `change` makes of the true facts of a file
  /// whose path ends in `name`.
  void setFacts(std::string name, std::function<void(FileFacts&)> change) {
    factsName_ = std::move(name);
    changeFacts_ = std::move(change);
  }
  /// A failed write writes half of its bytes first, as a disk that fills up.
  int write(FileHandle handle, const char* data, std::size_t size) override;
  int sync(FileHandle handle) override;
  /// A failed close still closes the file, as a real one does.
  int close(FileHandle handle) override;
  int replace(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  std::string_view lineEnd() const override { return lineEnd_; }

 private:
  FaultyDisk(std::unique_ptr<MemoryDisk> own, std::vector<Fault> faults)
      : ForwardingDisk(*own), own_(std::move(own)), faults_(std::move(faults)) {}

  // Counts a call of kind `call`, ends the process if a fault says so before
  // it, and returns the fault for it, if any.
  const Fault* begin(DiskCall call);
  // Ends the process after a call if `fault` says so, and returns `result`.
  static int end(const Fault* fault, int result);

  std::unique_ptr<MemoryDisk> own_;  // the disk in memory passed on to, when none was given
  std::vector<Fault> faults_;
  int calls_[static_cast<int>(DiskCall::kCount)] = {};
  std::vector<DiskCall> history_;
  bool fired_ = false;
  bool firedOnReadClose_ = false;
  std::vector<FileHandle> readHandles_;
  std::string_view lineEnd_ = "\n";
  std::string factsName_;
  std::function<void(FileFacts&)> changeFacts_;
};
