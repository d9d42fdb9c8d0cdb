#include "records/in_place_file.h"

#include <algorithm>
#include <cassert>

namespace {

// What the file holds, by the steps that succeeded (see in_place_file.h).
enum class Holds { kOld, kMarked, kWritten, kNew };

// The state of one write in place, which moves only forward, a step at a time.
class InPlaceState {
 public:
  // Moves to `next`, asserting that it is the state after the present one.
  void moveTo(Holds next) {
    assert(static_cast<int>(next) == static_cast<int>(holds_) + 1);
    holds_ = next;
  }
  Holds holds() const { return holds_; }

 private:
  Holds holds_ = Holds::kOld;
};

}  // namespace

InPlaceResult writeInPlace(Disk& disk, const std::string& path, std::string_view content,
                           std::uint64_t oldSize) {
  FileHandle handle = -1;
  if (const int error = disk.openForUpdate(path, handle)) return {error, FileStep::kOpenOriginal, false};
  InPlaceState state;
  const auto finish = [&](InPlaceResult failed) {
    // Only a failure before the mark was flushed can leave the old text as it was.
    assert(failed.touched || state.holds() == Holds::kOld);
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
  state.moveTo(Holds::kMarked);
  // 2. Write the new text in front of the mark.
  assert(content.size() < marked);  // the NUL at offset marked - 1 stays
  if (const int error = disk.write(handle, content.data(), content.size()))
    return finish({error, FileStep::kWrite, true});
  if (const int error = disk.sync(handle)) return finish({error, FileStep::kSync, true});
  state.moveTo(Holds::kWritten);
  // 3. Cut the mark off.
  if (const int error = disk.resize(handle, content.size()))
    return finish({error, FileStep::kTruncate, true});
  if (const int error = disk.sync(handle)) return finish({error, FileStep::kSync, true});
  state.moveTo(Holds::kNew);
  if (const int error = disk.close(handle)) return {error, FileStep::kCloseOriginal, true};
  return {};
}
