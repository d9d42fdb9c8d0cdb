// Fuzzes a whole console session: any bytes as standard input, over a small
// data file. The first byte picks the console (a terminal or not, UTF-8,
// GBK or GB18030); the rest is typed. The session must end without a crash, an
// out-of-bounds access or a hang, and afterwards the data file must hold
// exactly the records in memory: every change that was made was saved.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/menu.h"
#include "fake_terminal.h"
#include "fuzz_support.h"
#include "platform/system.h"
#include "records/data_file.h"
#include "records/record_list.h"

namespace {

// Two records share a number and two a name; one total is not the sum.
constexpr std::string_view kStartFile =
    "7 Ann F 90 85 77 252\n"
    "7 Bob M 1 2 3 999\n"
    "-3 张三 男 2147483647 1 0 -2147483648\n"
    "12 Ann 女 -5 0 5 0\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (!writeWholeFile(kDataFileName, kStartFile)) violated("cannot write the data file");
  freeRecords(List);

  // The first byte: bit 0, a terminal; bit 1, a GBK console, or with bit 2
  // also set, a GB18030 one.
  const TextEncoding encoding = (data[0] & 2) == 0   ? TextEncoding::kUtf8
                                : (data[0] & 4) == 0 ? TextEncoding::kGbk
                                                     : TextEncoding::kGb18030;
  FakeTerminal terminal((data[0] & 1) != 0, encoding);
  terminal.keepOutput(false);
  terminal.setInput(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  {
    // A fresh start of the program, on the system's disk.
    const ConsoleSession session(terminal, startProgramRecordState(systemDisk()));
    readFile(&List);
    runMenu();
  }

  EventLog events;
  RecordState state{.events = events.sink()};
  Node saved{};
  readFile(&saved, systemDisk(), state);
  if (!events.empty()) violated("the data file does not load cleanly");
  if (recordLines(saved) != recordLines(List)) violated("the data file differs from the records in memory");
  freeRecords(saved);
  return 0;
}
