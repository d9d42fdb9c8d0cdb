// The table in which records are shown, and the listing screen (menu entry
// 5), declared with the screens in screens.h.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screens.h"
#include "console/texts.h"
#include "records/buffer_text.h"
#include "records/record_fields.h"

namespace {

// The most bytes one row and the rule after it take: its fields as shown,
// their separators, the rule and two line ends. (No text is longer in the
// console's encoding than in UTF-8.)
constexpr std::size_t kMaxRowAndRule =
    maxFieldBytes(kShownBytesPerStoredByte) + 2 * kFieldCount + 32 + text::kUtf8[text::kTableRule].size() + 1;
// The listing hands its rows over in blocks of this size.
constexpr std::size_t kListingBlock = std::size_t{64} * 1024;

// The end of every row as one block: the last field's bar, a line end, the
// rule as the console shows it (`rule`) and a line end.
std::string rowEnd(std::string_view rule) {
  std::string end = "\t|\n";
  end.append(rule);
  end.push_back('\n');
  return end;
}

// Writes `record`'s row, "id|name\t|sex\t|chinese\t|math\t|english\t|total",
// and then `end` (`rowEnd`) at `out`, which must have room for
// kMaxRowAndRule bytes; each word as `writeWord(out, stored, capacity)`
// writes it (see `writeFields`). Returns the position just after them.
template <typename WriteWord>
char* writeRowAndRule(char* out, const Node* record, std::string_view end, WriteWord&& writeWord) {
  out = writeFields(out, *record, writeWord, [](char* at, std::size_t index) {
    if (index == 1) {
      *at = '|';
      return at + 1;
    }
    at[0] = '\t';
    at[1] = '|';
    return at + 2;
  });
  return writeBytes(out, end);
}

// Calls `use(writeWord)` with a writer of stored words as the console shows
// them: their bytes copied as they are when every word shows as stored,
// else each one through `shownWord`.
template <typename Use>
void withWordWriter(Use&& use) {
  if (storedWordsShowAsStored()) {
    use([](char* out, const char* stored, auto capacity) { return writeFieldText<capacity>(out, stored); });
  } else {
    use([](char* out, const char* stored, auto capacity) {
      return writeBytes(out, shownWord(fieldText(stored, capacity)));
    });
  }
}

}  // namespace

void printStuHead() {
  printLine(text::kTableRule);
  printLine(text::kTableHeader);
  printLine(text::kTableRule);
}

void printStuRow(const Node* record) {
  char row[kMaxRowAndRule];
  const std::string end = rowEnd(shownText(text::kTableRule));
  withWordWriter([&](auto&& writeWord) {
    const char* const after = writeRowAndRule(row, record, end, writeWord);
    printBytes(std::string_view(row, static_cast<std::size_t>(after - row)));
  });
}

void printStuInfo(Node* head) {
  clearScreen();
  printStuTable(head);
}

void printStuTable(const Node* head) {
  printStuHead();
  // Rows are assembled a block at a time; each full block is written as it
  // is, the last one joins the output not yet written.
  std::unique_ptr<char[]> block(new char[kListingBlock]);
  char* const begin = block.get();
  const std::string end = rowEnd(shownText(text::kTableRule));
  withWordWriter([&](auto&& writeWord) {
    char* out = begin;
    for (const Node* record = head->next; record != nullptr; record = record->next) {
      out = writeRowAndRule(out, record, end, writeWord);
      if (static_cast<std::size_t>(kListingBlock - (out - begin)) < kMaxRowAndRule) {
        printBlock(std::string_view(begin, static_cast<std::size_t>(out - begin)));
        out = begin;
      }
    }
    if (out != begin) printBytes(std::string_view(begin, static_cast<std::size_t>(out - begin)));
  });
}
