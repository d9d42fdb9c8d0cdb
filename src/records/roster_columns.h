// The columns of a roster, a table of the records in a spreadsheet: one for
// each stored field, named as the record table names it and as an English
// spreadsheet may.
#pragma once

#include <array>
#include <string_view>

#include "records/record_fields.h"

/// The names of one column, in UTF-8: the Chinese one a roster is written
/// with, and the English ones a roster read may give it instead (compared
/// without regard to case).
struct RosterColumn {
  FieldId field;
  std::string_view chinese;
  std::array<std::string_view, 2> english;
};

/// Every column, in the order of kRecordFields.
inline constexpr std::array<RosterColumn, kFieldCount> kRosterColumns = {{
    {FieldId::kId, "学号", {"id", "number"}},
    {FieldId::kName, "姓名", {"name", "name"}},
    {FieldId::kSex, "性别", {"sex", "gender"}},
    {FieldId::kChinese, "语文", {"chinese", "chinese"}},
    {FieldId::kMath, "数学", {"math", "mathematics"}},
    {FieldId::kEnglish, "英语", {"english", "english"}},
    {FieldId::kTotal, "总分", {"total", "total"}},
}};

namespace roster_columns_detail {
constexpr bool inFieldOrder() {
  for (std::size_t i = 0; i < kFieldCount; ++i)
    if (kRosterColumns[i].field != kRecordFields[i].id) return false;
  return true;
}
}  // namespace roster_columns_detail
static_assert(roster_columns_detail::inFieldOrder(), "kRosterColumns must follow kRecordFields");
