#include "console/record_table.h"

#include "console/console.h"
#include "console/texts.h"
#include "records/buffer_text.h"

void printStuHead() {
  printLine(text::kTableRule);
  printLine(text::kTableHeader);
  printLine(text::kTableRule);
}

void printStuRow(const Node* record) {
  // Five numbers, a name, a sex, their separators and the line end.
  char row[5 * kMaxIntText + kNameCapacity + kSexCapacity + 32];
  char* out = writeInt(row, record->id);
  *out++ = '|';
  out = writeBytes(out, fieldText(record->name, kNameCapacity));
  *out++ = '\t';
  *out++ = '|';
  out = writeBytes(out, fieldText(record->sex, kSexCapacity));
  for (std::int32_t value : {record->chinese, record->math, record->english, record->total}) {
    *out++ = '\t';
    *out++ = '|';
    out = writeInt(out, value);
  }
  *out++ = '\t';
  *out++ = '|';
  *out++ = '\n';
  printBytes(std::string_view(row, static_cast<std::size_t>(out - row)));  // stored bytes: shown as they are
  printLine(text::kTableRule);
}

void printStuInfo(Node* head) {
  clearScreen();
  printStuHead();
  for (const Node* record = head->next; record != nullptr; record = record->next) printStuRow(record);
}
