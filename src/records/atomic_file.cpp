#include "records/atomic_file.h"

#include <string>
#include <utility>

AtomicFile::AtomicFile(Disk& disk, std::string target, std::string like)
    : disk_(disk), target_(std::move(target)), like_(std::move(like)), file_(disk) {}

int AtomicFile::open() {
  FileHandle handle = -1;
  std::string tempPath;
  if (const int error = disk_.createTempFor(target_, like_, handle, tempPath))
    return file_.fail(FileStep::kCreateTemp, error);
  file_.adopt(handle, std::move(tempPath));
  return 0;
}

int AtomicFile::commit() {
  if (const int error = file_.syncAndClose(FileStep::kCloseTemp)) return error;
  FileFacts before;
  const bool targetWasThere = disk_.inspect(target_, before) == 0 && before.exists;
  if (const int error = disk_.replace(file_.path(), target_)) {
    // A replacement can fail after the system took the target away (Windows
    // removes the old file before it renames the new one): the new file,
    // written whole, is then the only copy, and is left for the next start
    // to keep.
    FileFacts after;
    if (targetWasThere && (disk_.inspect(target_, after) != 0 || !after.exists)) file_.release();
    return file_.fail(FileStep::kReplace, error);
  }
  file_.release();
  return 0;
}
