// Fuzzes the data-file loader: any bytes as "studentInfo.txt". Whatever the
// file holds, loading it must not crash or read out of bounds, every record
// must hold a non-empty name and sex without whitespace, a damaged file must
// be backed up byte for byte, saving what was loaded and loading that
// again must give the same records with no event, and the scanner's fast
// ways must load what its byte-by-byte way loads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "memory_disk.h"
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

// The records and reports of a load of `file` from a disk in memory, read
// `blockSize` bytes at a time in the ways `paths` says.
std::pair<std::vector<std::string>, std::vector<RecordEvent>> loadInMemory(const std::string& file,
                                                                           std::size_t blockSize,
                                                                           ScanPaths paths) {
  MemoryDisk disk;
  disk.setFile(kDataFileName, file);
  EventLog events;
  RecordState state{.events = events.sink()};
  Node head{};
  readFile(&head, disk, state, blockSize, paths);
  std::vector<std::string> records = recordLines(head);
  freeRecords(head);
  return {std::move(records), events.events()};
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

  // Blocks of 3 to 66 bytes, so that they end within words, numbers and characters.
  const std::size_t blockSize = 3 + size % 64;
  if (loadInMemory(file, blockSize, ScanPaths::kFast) !=
      loadInMemory(file, blockSize, ScanPaths::kByteByByte))
    violated("the fast ways load otherwise than byte by byte");
  return 0;
}
