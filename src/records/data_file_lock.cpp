#include "records/data_file_lock.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "records/data_file_names.h"
#include "records/path_parts.h"

namespace {

// True for `name` = `file` + ".tmp-" + six letters or digits, the name the
// new file of a save of `file` has.
bool isTempOf(std::string_view name, std::string_view file) {
  const std::string prefix = std::string(file) + kTempSuffix;
  if (!name.starts_with(prefix)) return false;
  const std::string_view suffix = name.substr(prefix.size());
  return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// `name` in `folder`, a folder as `folderToOpen` gives it.
std::string joinPath(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder + "/" + name;
}

// The folder that holds a file, to list, and the file's name in it.
struct FilePlace {
  std::string folder;
  std::string name;
};

FilePlace placeOf(const std::string& path) {
  return {folderToOpen(path, "/"), std::string(splitPath(path, "/").name)};
}

// Removes, from the folder of `file`, what saves of `file` left behind. While
// the data file is missing such a file may be the only copy of the records
// (Windows takes the old file away before it renames the new one, and may
// then fail to): each is then kept under the name with `kKeptSuffix`, which
// no start removes, and reported, so that the run never starts empty in
// silence.
void sweepLeftoversOf(Disk& disk, const std::string& file, bool dataFileMissing, const EventSink& events) {
  const FilePlace parts = placeOf(file);
  std::vector<std::string> names;
  if (disk.listDirectory(parts.folder, names) != 0) return;
  for (const std::string& name : names) {
    if (!isTempOf(name, parts.name)) continue;
    const std::string path = joinPath(parts.folder, name);
    if (!dataFileMissing) {
      disk.remove(path);
      continue;
    }
    const std::string letters = name.substr(name.size() - 6);
    const std::string kept = joinPath(parts.folder, parts.name + kKeptSuffix + letters);
    FileFacts facts;
    // A kept file of the same name is never replaced; the leftover then stays as it is.
    const bool renamed = disk.inspect(kept, facts) == 0 && !facts.exists && disk.replace(path, kept) == 0;
    events({.kind = EventKind::kKeptLeftover, .stored = renamed ? kept : path});
  }
}

}  // namespace

bool settleDataFileTarget(Disk& disk, DataFileTarget& target) {
  std::string resolved;
  bool dangling = false;
  target.danglingLink = false;
  target.path = kDataFileName;
  // A name that cannot be resolved (a loop of links) is left to the load,
  // which cannot open it either and says so.
  if (disk.resolve(kDataFileName, resolved, dangling) == 0) {
    target.path = resolved;
    target.danglingLink = dangling;
  }
  return !target.danglingLink;
}

DataFileLock lockDataFile(Disk& disk, Process& process, RecordState& state) {
  // Nothing will be written through a link to nothing, so nothing to guard.
  if (!settleDataFileTarget(disk, state.target)) return DataFileLock::kNotLocked;
  // Nor is a folder, FIFO or device in its place, which the load reports:
  // no lock file is made beside it (beside /dev/null, say).
  FileFacts facts;
  if (disk.inspect(state.target.path, facts) == 0 && facts.exists && !facts.regular())
    return DataFileLock::kNotLocked;
  // The file's own lock first: a copy that reaches it under another name (a
  // hard link in another folder, a bind mount) meets this one alone, and is
  // refused before it makes a lock file there. Where the file cannot be
  // locked (a file system without such locks, Windows) the lock file alone
  // decides; a missing file is locked when the first save makes it.
  const int own = process.lockFileItself(state.target.path);
  const int error = own == EWOULDBLOCK ? own : process.lockForLife(state.target.path + kLockSuffix);
  if (error == EWOULDBLOCK) {
    state.events({.kind = EventKind::kDataFileInUse});
    return DataFileLock::kInUse;
  }
  if (error != 0) {
    state.events({.kind = EventKind::kNoLock, .error = error});
    return DataFileLock::kNotLocked;
  }
  FileFacts data;
  // A data file that cannot be looked at is taken as missing: nothing is removed.
  const bool missing = disk.inspect(state.target.path, data) != 0 || !data.exists;
  sweepLeftoversOf(disk, state.target.path, missing, state.events);
  sweepLeftoversOf(disk, kBackupFileName, missing, state.events);
  return DataFileLock::kHeld;
}
