#include "records/in_place_file.h"

#include <algorithm>

InPlaceResult writeInPlace(Disk& disk, const std::string& path, std::string_view content,
                           std::uint64_t oldSize) {
  FileHandle handle = -1;
  if (const int error = disk.openForUpdate(path, handle)) return {error, FileStep::kOpenOriginal, false};
  const auto finish = [&](InPlaceResult failed) {
    disk.close(handle);
    return failed;
  };
  // 1. Reserve, with the NUL mark at the end. A reservation that fails is
  // given back; the file is then as it was unless that fails too.
  const std::uint64_t marked = std::max<std::uint64_t>(oldSize, content.size()) + 1;
  if (const int error = disk.resize(handle, marked)) {
    const bool givenBack = disk.resize(handle, oldSize) == 0;
    return finish({error, FileStep::kReserve, !givenBack});
  }
  if (const int error = disk.sync(handle)) {
    const bool givenBack = disk.resize(handle, oldSize) == 0;
    return finish({error, FileStep::kSync, !givenBack});
  }
  // 2. Write the new text in front of the mark.
  if (const int error = disk.write(handle, content.data(), content.size()))
    return finish({error, FileStep::kWrite, true});
  if (const int error = disk.sync(handle)) return finish({error, FileStep::kSync, true});
  // 3. Cut the mark off.
  if (const int error = disk.resize(handle, content.size()))
    return finish({error, FileStep::kTruncate, true});
  if (const int error = disk.sync(handle)) return finish({error, FileStep::kSync, true});
  if (const int error = disk.close(handle)) return {error, FileStep::kCloseOriginal, true};
  return {};
}
