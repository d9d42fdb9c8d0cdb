#include "console/saved_records.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/event_text.h"
#include "console/texts.h"
#include "records/data_file.h"
#include "records/data_file_lock.h"
#include "records/record_list.h"
#include "records/record_state.h"

namespace {

// Passes each event on to the console's sink (`context`), but for the
// mixing of encodings, whose words there tell of a backup and of saves
// that a reading makes none of.
void reportRead(void* context, const RecordEvent& event) {
  if (event.kind != EventKind::kMixedEncodings) {
    (*static_cast<const EventSink*>(context))(event);
    return;
  }
  const std::string_view encoding = shownText(encodingText(event.encoding));
  const std::string count = std::to_string(event.count);
  printErrorLine(fillText(shownText(text::kMixedEncodingsRead),
                          {{"file", kDataFileName}, {"encoding", encoding}, {"count", count}}));
}

}  // namespace

bool loadSavedRecords(Disk& disk) {
  RecordState& state = programRecordState();
  state.target.readOnly = true;
  findDataFile(disk, state.target);
  EventSink console = state.events;
  state.events = EventSink{&reportRead, &console};
  readFile(&List, disk, state);
  state.events = console;
  return !state.target.keepFile;
}
