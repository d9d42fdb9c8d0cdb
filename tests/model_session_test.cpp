// Model-based test of whole sessions: long random sequences of add, delete,
// modify, search and list, typed into the menu loop (in this process, over
// a terminal in memory) and applied to a plain vector of records. After
// every operation the list in memory, what the screen showed, the data
// file and the file of deleted records must all agree with the model. Numbers and names repeat on purpose,
// and scores run to both 32-bit ends, so that totals wrap. The saves go to a
// disk in memory: thousands of them, none waiting on a storage device.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/menu.h"
#include "console/texts.h"
#include "fake_terminal.h"
#include "memory_disk.h"
#include "records/data_file.h"
#include "records/record_list.h"
#include "toolkit.h"

namespace {

using Record = Fields;

std::string say(text::Id id) { return std::string(text::kUtf8[id]); }
std::string line(text::Id id) { return say(id) + "\n"; }

std::string fileLine(const Record& r) { return dataLine(r) + "\n"; }

// The number typed for menu entry `item`.
std::string entry(MenuItem item) { return std::to_string(menuNumber(item)); }

std::string tableHead() { return line(text::kTableRule) + line(text::kTableHeader) + line(text::kTableRule); }

std::string tableRowAndRule(const Record& r) { return tableRow(r) + line(text::kTableRule); }

std::string menuText() {
  std::string menu;
  for (text::Id id :
       {text::kBannerRule, text::kBannerTitle, text::kBannerAuthor, text::kMenuAdd, text::kMenuDelete,
        text::kMenuModify, text::kMenuSearch, text::kMenuList, text::kMenuQuit, text::kMenuChoose}) {
    menu += line(id);
  }
  return menu;
}

// One operation: what is typed for it and what the screen must show, worked
// out on the model, which it also changes.
struct Operation {
  std::string typed;
  std::string shown;
};

// Draws operations from a fixed seed; small pools make numbers and names
// repeat.
class OperationMaker {
 public:
  explicit OperationMaker(unsigned seed) : random_(seed) {}

  /// The file of deleted records as the deletes so far must have left it.
  const std::string& deletedFile() const { return deleted_; }

  Operation next(std::vector<Record>& model) {
    const unsigned kind = pick(20);
    if (kind < 6) return add(model);
    if (kind < 9) return remove(model);
    if (kind < 13) return modify(model);
    if (kind < 17) return search(model);
    return list(model);
  }

 private:
  unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }

  std::int32_t id() {
    static const std::int32_t ids[] = {1, 2, 3, 7, 7, -5, 2147483647, -2147483648};
    return ids[pick(std::size(ids))];
  }
  std::int32_t score() {
    static const std::int32_t scores[] = {0,           59,         100,         -1, 2147483647,
                                          -2147483648, 1500000000, -1500000000, 88, 42};
    return scores[pick(std::size(scores))];
  }
  // A typed name, and the name the program keeps of it.
  std::pair<std::string, std::string> name() {
    static const std::string longName = std::string(120, 'L');
    static const std::string names[] = {"Ann", "Bob", "张三", "李四", "Ann", longName};
    const std::string& typed = names[pick(std::size(names))];
    return {typed, typed.substr(0, kNameCapacity - 1)};
  }
  std::string sex() {
    static const char* const sexes[] = {"F", "M", "女", "男"};
    return sexes[pick(std::size(sexes))];
  }
  // What the screen says after a word was typed that had to be cut.
  static std::string cutNote(const std::string& typed, const std::string& kept) {
    return typed == kept ? "" : say(text::kWordCut) + kept + "\n";
  }
  // The first record in `model` with this number, or its end.
  static std::vector<Record>::iterator findId(std::vector<Record>& model, std::int32_t id) {
    for (auto it = model.begin(); it != model.end(); ++it) {
      if (it->id == id) return it;
    }
    return model.end();
  }

  Operation add(std::vector<Record>& model) {
    Record r{};
    r.id = id();
    const auto [typedName, keptName] = name();
    r.name = keptName;
    r.sex = sex();
    r.chinese = score();
    r.math = score();
    r.english = score();
    r.total = wrappedSum(r.chinese, r.math, r.english);
    model.insert(model.begin(), r);
    return {entry(MenuItem::kAdd) + "\n" + std::to_string(r.id) + " " + typedName + " " + r.sex + "\n" +
                std::to_string(r.chinese) + " " + std::to_string(r.math) + " " + std::to_string(r.english) +
                "\n",
            line(text::kAddTitle) + say(text::kAddId) + say(text::kAddName) + cutNote(typedName, keptName) +
                say(text::kAddSex) + say(text::kAddChinese) + say(text::kAddMath) + say(text::kAddEnglish)};
  }

  Operation remove(std::vector<Record>& model) {
    const std::int32_t wanted = id();
    Operation op{entry(MenuItem::kDelete) + " " + std::to_string(wanted) + "\n", say(text::kFindId)};
    const auto found = findId(model, wanted);
    if (found == model.end()) {
      op.shown += say(text::kNotFound);
      return op;
    }
    op.shown += tableHead() + tableRowAndRule(*found);
    deleted_ += fileLine(*found);
    model.erase(found);
    return op;
  }

  Operation modify(std::vector<Record>& model) {
    const std::int32_t wanted = id();
    Operation op{entry(MenuItem::kModify) + " " + std::to_string(wanted) + "\n", say(text::kFindId)};
    const auto found = findId(model, wanted);
    if (found == model.end()) {
      op.shown += say(text::kNotFound);
      return op;
    }
    Record& r = *found;
    const unsigned passes = 1 + pick(3);
    for (unsigned pass = 0; pass < passes; ++pass) {
      op.shown += tableHead() + tableRowAndRule(r) + line(text::kModifyName) + line(text::kModifySex) +
                  line(text::kModifyChinese) + line(text::kModifyMath) + line(text::kModifyEnglish) +
                  say(text::kModifyWhich);
      static const int selections[] = {1, 2, 3, 4, 5, 9};
      const int selection = selections[pick(std::size(selections))];
      op.typed += std::to_string(selection) + " ";
      if (selection == 1) {
        const auto [typedName, keptName] = name();
        op.typed += typedName;
        op.shown += say(text::kModifyNewName) + cutNote(typedName, keptName);
        r.name = keptName;
      } else if (selection == 2) {
        r.sex = sex();
        op.typed += r.sex;
        op.shown += say(text::kModifyNewSex);
      } else if (selection >= 3 && selection <= 5) {
        const std::int32_t value = score();
        op.typed += std::to_string(value);
        static const text::Id prompts[] = {text::kModifyNewChinese, text::kModifyNewMath,
                                           text::kModifyNewEnglish};
        op.shown += say(prompts[selection - 3]);
        (selection == 3 ? r.chinese : selection == 4 ? r.math : r.english) = value;
      }
      r.total = wrappedSum(r.chinese, r.math, r.english);
      op.shown += line(text::kModifyMore);
      op.typed += pass + 1 == passes ? " 0\n" : " 1\n";
    }
    op.shown += tableHead() + tableRowAndRule(r);
    return op;
  }

  Operation search(std::vector<Record>& model) {
    Operation op{entry(MenuItem::kSearch) + " ",
                 line(text::kSearchById) + line(text::kSearchByName) + say(text::kSearchMode)};
    const Record* match = nullptr;
    if (pick(2) == 0) {
      const std::int32_t wanted = id();
      op.typed += "1 " + std::to_string(wanted) + "\n";
      op.shown += say(text::kSearchId);
      const auto found = findId(model, wanted);
      if (found != model.end()) match = &*found;
    } else {
      const auto [typedName, keptName] = name();
      op.typed += "2 " + typedName + "\n";
      op.shown += say(text::kSearchName) + cutNote(typedName, keptName);
      for (const Record& r : model) {
        if (r.name == keptName) {
          match = &r;
          break;
        }
      }
    }
    op.shown += match == nullptr ? line(text::kNotFound) : tableHead() + tableRowAndRule(*match);
    return op;
  }

  static Operation list(const std::vector<Record>& model) {
    Operation op{entry(MenuItem::kList) + "\n", tableHead()};
    for (const Record& r : model) op.shown += tableRowAndRule(r);
    return op;
  }

  std::mt19937 random_;
  std::string deleted_;
};

class ModelSession : public testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override { startProgramRecordState(disk_); }
  void TearDown() override { freeRecords(List); }
  MemoryDisk disk_;
  ScratchDirectory scratch_;
};

constexpr int kOperations = 1500;

TEST_P(ModelSession, ListScreenAndFileAgreeWithTheModelAfterEveryOperation) {
  ASSERT_FALSE(scratch_.path().empty());
  std::vector<Record> model = {{7, "Old", "F", 1, 2, 3, 999}, {2, "Ann", "M", -1, 0, 1, 0}};
  std::string start;
  for (const Record& r : model) start += fileLine(r);
  disk_.setFile(kDataFileName, start);

  OperationMaker maker(GetParam());
  int done = 0;
  std::string expected = menuText();  // what the screen shows before the next answer is read
  bool agreed = true;
  FakeTerminal terminal;
  terminal.setInput([&]() -> std::string {
    // The program waits for its next answer: the operation before is over.
    EXPECT_EQ(terminal.output(), expected) << "after operation " << done;
    EXPECT_EQ(recordsOf(List), model) << "after operation " << done;
    std::string file;
    for (const Record& r : model) file += fileLine(r);
    EXPECT_EQ(disk_.file(kDataFileName), file) << "after operation " << done;
    EXPECT_EQ(disk_.file(kDeletedFileName).value_or(""), maker.deletedFile()) << "after operation " << done;
    agreed = agreed && !testing::Test::HasFailure();
    terminal.output().clear();
    if (!agreed || done == kOperations) return "0\n";  // the answer to the continue question: stop
    const Operation op = maker.next(model);
    // After the first, each operation starts with the answer 1 to the
    // continue question, which brings the menu back.
    const std::string again = done == 0 ? "" : "1\n";
    expected = (done == 0 ? "" : menuText()) + op.shown + line(text::kContinue);
    ++done;
    return again + op.typed;
  });
  {
    const ConsoleSession session(terminal, programRecordState());
    ASSERT_EQ(readFile(&List), 1);
    EXPECT_EQ(runMenu(), MenuEnd::kStop);
  }
  EXPECT_EQ(done, kOperations);
  EXPECT_EQ(terminal.errors(), "");
  EXPECT_EQ(disk_.openFiles(), 0u);
  std::vector<std::string> names = {kDataFileName};
  if (!maker.deletedFile().empty()) names.emplace_back(kDeletedFileName);
  EXPECT_EQ(disk_.names(), names) << "no save leaves a file behind";
  EXPECT_EQ(directoryEntries(), std::vector<std::string>{}) << "nothing went to the real disk";
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelSession, testing::Values(1u, 2u, 3u, 4u));

}  // namespace
