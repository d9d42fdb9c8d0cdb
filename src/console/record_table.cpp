// The table in which records are shown, and the listing screen (menu entry
// 5), declared with the screens in screens.h.
#include <cstddef>
#include <memory>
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

// Writes `record`'s row, "id|name\t|sex\t|chinese\t|math\t|english\t|total\t|",
// a line end, the rule and a line end at `out`, which must have room for
// kMaxRowAndRule bytes; `rule` is the rule as the console shows it. Returns
// the position just after them.
char* writeRowAndRule(char* out, const Node* record, std::string_view rule) {
  out = writeFields(
      out, *record, [](char* at, std::string_view word) { return writeBytes(at, shownWord(word)); },
      [](char* at, std::size_t index) { return writeBytes(at, index == 1 ? "|" : "\t|"); });
  out = writeBytes(out, "\t|\n");
  out = writeBytes(out, rule);
  *out++ = '\n';
  return out;
}

}  // namespace

void printStuHead() {
  printLine(text::kTableRule);
  printLine(text::kTableHeader);
  printLine(text::kTableRule);
}

void printStuRow(const Node* record) {
  char row[kMaxRowAndRule];
  const char* const end = writeRowAndRule(row, record, shownText(text::kTableRule));
  printBytes(std::string_view(row, static_cast<std::size_t>(end - row)));
}

void printStuInfo(Node* head) {
  clearScreen();
  printStuHead();
  // Rows are assembled a block at a time and handed over whole.
  std::unique_ptr<char[]> block(new char[kListingBlock]);
  char* const begin = block.get();
  char* out = begin;
  const std::string_view rule = shownText(text::kTableRule);
  for (const Node* record = head->next; record != nullptr; record = record->next) {
    out = writeRowAndRule(out, record, rule);
    if (static_cast<std::size_t>(kListingBlock - (out - begin)) < kMaxRowAndRule) {
      printBytes(std::string_view(begin, static_cast<std::size_t>(out - begin)));
      out = begin;
    }
  }
  if (out != begin) printBytes(std::string_view(begin, static_cast<std::size_t>(out - begin)));
}
