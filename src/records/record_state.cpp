/*
 * Stamps file facts with the clock's time and holds the program's one record state, built on first
 * use.
 */
#include "records/record_state.h"

#include <chrono>

LastSeen LastSeen::now(const FileFacts& facts, std::optional<std::uint64_t> hash) {
  const std::int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  return {.facts = facts, .at = at, .hash = hash};
}

RecordState& programRecordState() {
  static RecordState state;
  return state;
}

// Assigns over the same object, so references already held stay valid and see the fields reset.
RecordState& startProgramRecordState(Disk& disk) {
  RecordState& state = programRecordState();
  state = RecordState{.disk = &disk};
  return state;
}
