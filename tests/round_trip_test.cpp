// The program reads back what it wrote: random classes of the name corpus,
// typed into the add screen of a console (in this process, over a terminal
// and a disk in memory), saved, loaded again at the next start in the same
// console and listed, show each name and sex exactly as typed, and the
// file's encoding is the one it was written in.
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/menu.h"
#include "fake_terminal.h"
#include "memory_disk.h"
#include "name_corpus.h"
#include "records/data_file.h"
#include "records/record_list.h"
#include "records/record_state.h"
#include "toolkit.h"

namespace {

struct Typed {
  std::string name;  // in the console's encoding
  std::string sex;
};

// Runs one session of the menu in a console of `encoding` over `disk`, as a
// fresh start of the program, with `input` typed. Returns what it showed.
std::string runSession(MemoryDisk& disk, TextEncoding encoding, const std::string& input, std::string& errors,
                       TextEncoding& fileEncoding) {
  RecordState& records = startProgramRecordState(disk);
  FakeTerminal terminal(false, encoding);
  terminal.setInput(input);
  {
    const ConsoleSession session(terminal, records);
    readFile(&List);
    runMenu();
    fileEncoding = records.encoding;
  }
  freeRecords(List);
  errors = terminal.errors();
  return terminal.output();
}

class RoundTrip : public testing::TestWithParam<TextEncoding> {
 protected:
  void TearDown() override { freeRecords(List); }
  ScratchDirectory scratch_;
};

TEST_P(RoundTrip, EveryNameTypedIsListedAsTypedAtTheNextStart) {
  ASSERT_FALSE(scratch_.path().empty());
  const TextEncoding console = GetParam();
  const std::vector<std::string>& names = corpusNames();
  const std::vector<std::string>& sexes = corpusSexes();
  std::mt19937 random(7);
  constexpr int kClasses = 400;
  for (int round = 0; round < kClasses; ++round) {
    SCOPED_TRACE("class " + std::to_string(round));
    MemoryDisk disk;
    // A class of up to 30, of names the console can type; every other one
    // a first record alone, whose words are all there is to decide by.
    const std::size_t size = round % 2 == 0 ? 1 : 1 + random() % 30;
    std::vector<Typed> students;
    std::string input;
    while (students.size() < size) {
      const std::optional<std::string> name = typedIn(names[random() % names.size()], console);
      const std::optional<std::string> sex = typedIn(sexes[random() % sexes.size()], console);
      if (!name || !sex) continue;
      students.push_back({*name, *sex});
      input += (input.empty() ? "" : "1\n") + std::to_string(menuNumber(MenuItem::kAdd)) + "\n" +
               std::to_string(1000 + students.size()) + " " + *name + " " + *sex + "\n90 85 77\n";
    }
    input += "0\n";
    std::string errors;
    TextEncoding written = TextEncoding::kUtf8;
    runSession(disk, console, input, errors, written);
    ASSERT_EQ(errors, "");
    ASSERT_TRUE(disk.file(kDataFileName).has_value());

    TextEncoding found = TextEncoding::kUtf8;
    const std::string listed =
        runSession(disk, console, std::to_string(menuNumber(MenuItem::kList)) + "\n0\n", errors, found);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(found, written);
    for (std::size_t i = 0; i < students.size(); ++i) {
      const std::string row =
          "\n" + std::to_string(1001 + i) + "|" + students[i].name + "\t|" + students[i].sex + "\t|";
      EXPECT_NE(listed.find(row), std::string::npos) << row;
    }
    EXPECT_EQ(disk.names(), std::vector<std::string>{kDataFileName}) << "no backup: nothing was mixed or cut";
  }
}

INSTANTIATE_TEST_SUITE_P(Consoles, RoundTrip,
                         testing::Values(TextEncoding::kUtf8, TextEncoding::kGbk, TextEncoding::kGb18030),
                         [](const testing::TestParamInfo<TextEncoding>& info) {
                           switch (info.param) {
                             case TextEncoding::kUtf8:
                               return std::string("Utf8");
                             case TextEncoding::kGbk:
                               return std::string("Gbk");
                             case TextEncoding::kGb18030:
                               return std::string("Gb18030");
                           }
                           return std::string("Other");
                         });

}  // namespace
