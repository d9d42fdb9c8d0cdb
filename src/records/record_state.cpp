/*
 * Builds the shared state on the first call and returns that same object afterwards.
 */
#include "records/record_state.h"

RecordState& programRecordState() {
  static RecordState state;
  return state;
}
