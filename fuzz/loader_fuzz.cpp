// Fuzzes the data-file loader: any bytes as "studentInfo.txt". Whatever the
// file holds, loading it must not crash or read out of bounds, every record
// must hold a non-empty name and sex without whitespace, a damaged file must
// be backed up byte for byte, and saving what was loaded and loading that
// again must give the same records with no event.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/system.h"
#include "records/data_file.h"

namespace {

bool isBlank(char byte) { return std::strchr(" \t\n\v\f\r", byte) != nullptr && byte != '\0'; }

void checkWord(std::string_view word, const char* what) {
  if (word.empty()) violated(std::string("empty ") + what);
  for (const char byte : word) {
    if (isBlank(byte)) violated(std::string("whitespace in ") + what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  if (!writeWholeFile(kDataFileName, file)) violated("cannot write the data file");
  std::remove(kBackupFileName);

  EventLog events;
  RecordState state{.events = events.sink()};
  Node loaded{};
  if (readFile(&loaded, systemDisk(), state) != 1) violated("an existing file was not opened");
  for (const Node* node = loaded.next; node != nullptr; node = node->next) {
    if (std::memchr(node->name, '\0', kNameCapacity) == nullptr) violated("name without terminator");
    if (std::memchr(node->sex, '\0', kSexCapacity) == nullptr) violated("sex without terminator");
    checkWord(fieldText(node->name, kNameCapacity), "name");
    checkWord(fieldText(node->sex, kSexCapacity), "sex");
  }
  const std::optional<std::string> backup = readWholeFile(kBackupFileName);
  if (!events.empty() && backup != file) violated("damaged file not backed up as it was");
  if (events.empty() && backup) violated("backup of a whole file");

  if (saveFile(&loaded, systemDisk(), state) != 1) violated("what was loaded could not be saved");
  Node again{};
  events.clear();
  readFile(&again, systemDisk(), state);
  if (!events.empty()) violated("the saved file does not load cleanly");
  if (recordLines(again) != recordLines(loaded)) violated("saving and loading changed the records");
  freeRecords(loaded);
  freeRecords(again);
  return 0;
}
