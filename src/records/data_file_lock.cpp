#include "records/data_file_lock.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "records/data_file_names.h"

namespace {

// The folder part of `path` ("." when it has none) and the name in it.
struct PathParts {
  std::string folder;
  std::string name;
};

PathParts splitPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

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

// Removes, from the folder of `file`, what saves of `file` left behind.
void removeLeftoversOf(Disk& disk, const std::string& file) {
  const PathParts parts = splitPath(file);
  std::vector<std::string> names;
  if (disk.listDirectory(parts.folder, names) != 0) return;
  for (const std::string& name : names) {
    if (isTempOf(name, parts.name)) disk.remove(parts.folder + "/" + name);
  }
}

}  // namespace

DataFileLock lockDataFile(Disk& disk, RecordState& state) {
  std::string resolved;
  bool dangling = false;
  state.danglingLink = false;
  state.dataPath = kDataFileName;
  // A name that cannot be resolved (a loop of links) is left to the load,
  // which cannot open it either and says so.
  if (disk.resolve(kDataFileName, resolved, dangling) == 0) {
    state.dataPath = resolved;
    if (dangling) {
      state.danglingLink = true;
      return DataFileLock::kNotLocked;  // nothing will be written, so nothing to guard
    }
  }
  // Nor is a folder, FIFO or device in its place, which the load reports:
  // no lock file is made beside it (beside /dev/null, say).
  FileFacts facts;
  if (disk.inspect(state.dataPath, facts) == 0 && facts.exists && !facts.regular)
    return DataFileLock::kNotLocked;
  const int error = disk.lockForLife(state.dataPath + kLockSuffix);
  if (error == EWOULDBLOCK) {
    state.events({.kind = EventKind::kDataFileInUse});
    return DataFileLock::kInUse;
  }
  if (error != 0) {
    state.events({.kind = EventKind::kNoLock, .error = error});
    return DataFileLock::kNotLocked;
  }
  removeLeftoversOf(disk, state.dataPath);
  removeLeftoversOf(disk, kBackupFileName);
  return DataFileLock::kHeld;
}
