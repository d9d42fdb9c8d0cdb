#include "records/in_place_file.h"

InPlaceResult writeInPlace(Disk& disk, const std::string& path, std::string_view content,
                           std::uint64_t oldSize) {
  FileHandle handle = -1;
  if (const int error = disk.openForUpdate(path, handle)) return {error, FileStep::kOpenOriginal, false};
  const auto finish = [&](InPlaceResult failed) {
    disk.close(handle);
    return failed;
  };
  if (content.size() > oldSize) {
    if (const int error = disk.resize(handle, content.size())) {
      disk.resize(handle, oldSize);  // a reservation that failed half-way is given back
      return finish({error, FileStep::kReserve, false});
    }
  }
  if (const int error = disk.write(handle, content.data(), content.size()))
    return finish({error, FileStep::kWrite, true});
  if (const int error = disk.resize(handle, content.size()))
    return finish({error, FileStep::kTruncate, true});
  if (const int error = disk.sync(handle)) return finish({error, FileStep::kSync, true});
  if (const int error = disk.close(handle)) return {error, FileStep::kCloseOriginal, true};
  return {};
}
