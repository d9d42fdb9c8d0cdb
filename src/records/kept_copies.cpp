#include "records/kept_copies.h"

#include <cstdint>
#include <ctime>

#include "records/atomic_file.h"
#include "records/data_file_names.h"
#include "records/file_copy.h"

namespace {

// The name under which a file `path` is kept beside it, with the time
// `when`: "<path><suffix>YYYYMMDD-HHMMSS", then "-2", "-3"... for the
// `attempt`-th name tried.
std::string stampedName(const std::string& path, const char* suffix, std::tm when, int attempt) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  std::string name = path;
  name.append(suffix).append(stamp);
  if (attempt > 1) name.append("-").append(std::to_string(attempt));
  return name;
}

// The local time now.
std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  return local != nullptr ? *local : std::tm{};
}

// Copies the file `original` to a new file beside it, named
// "<original><suffix>YYYYMMDD-HHMMSS" with the time now, under a name that
// no earlier file has, with the permissions of `like`. Sets `copy` to the
// name. Adds the bytes copied to `hash` when given. Returns 0 or a code, and
// sets `step` to what failed.
int copyToStampedName(Disk& disk, const std::string& original, const char* suffix, const std::string& like,
                      std::string& copy, FileStep& step, ContentHash* hash = nullptr) {
  const std::tm when = localNow();
  NewNamedFile file(
      disk, [&](int attempt) { return stampedName(original, suffix, when, attempt); }, like);
  const int error = copyFile(disk, original, file, step, hash);
  if (error == 0) copy = file.path();
  return error;
}

// True when the backup file, which `backup` describes, holds exactly the
// version `loaded`: its length first, then the hash of its bytes. A backup
// that cannot be read holds nothing for this.
bool backupHolds(Disk& disk, const FileFacts& backup, const FileVersion& loaded) {
  if (!backup.exists || !backup.regular() || backup.size != loaded.size) return false;
  std::uint64_t hash = 0;
  std::uint64_t size = 0;
  return hashFile(disk, kBackupFileName, hash, size) == 0 && size == loaded.size && hash == loaded.hash;
}

// Keeps an earlier backup, which `earlier` describes, before a new one takes
// its name: copies it to "studentInfo.txt.bak-YYYYMMDD-HHMMSS", with the
// data file `path`'s permissions, and reports where. Returns false,
// reporting why, when it exists and cannot be kept.
bool keepEarlierBackup(Disk& disk, const std::string& path, const FileFacts& earlier,
                       const EventSink& events) {
  if (!earlier.exists) return true;
  std::string copy;
  FileStep step = FileStep::kNone;
  if (const int error = copyToStampedName(disk, kBackupFileName, kEarlierBackupSuffix, path, copy, step)) {
    events({.kind = EventKind::kKeepBackupFailed, .step = step, .error = error});
    return false;
  }
  events({.kind = EventKind::kKeptEarlierBackup, .stored = copy});
  return true;
}

}  // namespace

bool backUpDataFile(Disk& disk, const std::string& path, std::optional<FileVersion> loaded,
                    const EventSink& events) {
  FileFacts earlier;
  if (disk.inspect(kBackupFileName, earlier) != 0) earlier = FileFacts{};
  if (loaded && backupHolds(disk, earlier, *loaded)) {
    events({.kind = EventKind::kBackupHoldsIt});
    return true;
  }
  if (!keepEarlierBackup(disk, path, earlier, events)) return false;
  AtomicFile backup(disk, kBackupFileName, path);
  FileStep step = FileStep::kNone;
  if (const int error = copyFile(disk, path, backup, step)) {
    events({.kind = EventKind::kBackupFailed, .step = step, .error = error});
    return false;
  }
  events({.kind = EventKind::kBackedUp});
  return true;
}

int keepChangedCopy(Disk& disk, const std::string& path, std::string& copy, FileStep& step,
                    ContentHash& copied) {
  return copyToStampedName(disk, path, kChangedSuffix, path, copy, step, &copied);
}
