#include "records/roster_export.h"

#include <string>

#include "records/csv_text.h"
#include "records/decimal_text.h"
#include "records/record_fields.h"
#include "records/roster_columns.h"
#include "records/text_codec.h"

namespace {

// Output is handed on once it holds this much.
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

void appendInt(std::string& out, std::int32_t value) {
  char digits[kIntRoom];
  out.append(digits, static_cast<std::size_t>(writeInt(digits, value) - digits));
}

// Appends the stored word `stored` of a file in `encoding` as a guarded
// field, converting it through `scratch` when it is not UTF-8 already.
void appendWord(std::string& out, std::string_view stored, TextEncoding encoding, std::string& scratch) {
  if (encoding == TextEncoding::kUtf8 ? isUtf8(stored) : isAscii(stored)) {
    appendGuardedText(out, stored);
    return;
  }
  scratch = utf8Text(stored, encoding);
  appendGuardedText(out, scratch);
}

}  // namespace

int formatRoster(const Node* head, TextEncoding encoding, std::string_view lineEnd,
                 const std::function<int(std::string_view)>& out) {
  std::string block;
  block.reserve(kBlockSize + 1024);
  block.append(kUtf8Mark);
  for (const RosterColumn& column : kRosterColumns) {
    if (column.field != FieldId::kId) block.push_back(',');
    block.append(column.chinese);
  }
  block.append(lineEnd);
  std::string scratch;
  for (const Node* node = head->next; node != nullptr; node = node->next) {
    forEachField([&](auto index) {
      constexpr RecordField field = kRecordFields[decltype(index)::value];
      if constexpr (decltype(index)::value > 0) block.push_back(',');
      if constexpr (field.kind == FieldKind::kWord) {
        appendWord(block, wordText(field, *node), encoding, scratch);
      } else {
        appendInt(block, node->*field.number);
      }
    });
    block.append(lineEnd);
    if (block.size() >= kBlockSize) {
      if (const int error = out(block)) return error;
      block.clear();
    }
  }
  return out(block);
}
