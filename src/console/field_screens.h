// How the add and modify screens ask for each field of a record: a row for
// every row of kRecordFields (records/record_fields.h), in the same order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/texts.h"
#include "records/record_fields.h"

/// The screens' texts of one field of a record.
struct FieldScreens {
  FieldId field;
  /// The add screen's prompt; a field without one (the total) is computed.
  text::Id addPrompt = text::kCount;
  /// The modify screen's number for the field; 0 when it cannot be changed there.
  std::int32_t modifyNumber = 0;
  /// The modify screen's menu line, which shows `modifyNumber`.
  text::Id modifyEntry = text::kCount;
  /// The modify screen's prompt for the new value.
  text::Id modifyPrompt = text::kCount;
};

/// Every field's texts, in the order of kRecordFields.
inline constexpr std::array<FieldScreens, kFieldCount> kFieldScreens = {{
    {.field = FieldId::kId, .addPrompt = text::kAddId},
    {.field = FieldId::kName,
     .addPrompt = text::kAddName,
     .modifyNumber = 1,
     .modifyEntry = text::kModifyName,
     .modifyPrompt = text::kModifyNewName},
    {.field = FieldId::kSex,
     .addPrompt = text::kAddSex,
     .modifyNumber = 2,
     .modifyEntry = text::kModifySex,
     .modifyPrompt = text::kModifyNewSex},
    {.field = FieldId::kChinese,
     .addPrompt = text::kAddChinese,
     .modifyNumber = 3,
     .modifyEntry = text::kModifyChinese,
     .modifyPrompt = text::kModifyNewChinese},
    {.field = FieldId::kMath,
     .addPrompt = text::kAddMath,
     .modifyNumber = 4,
     .modifyEntry = text::kModifyMath,
     .modifyPrompt = text::kModifyNewMath},
    {.field = FieldId::kEnglish,
     .addPrompt = text::kAddEnglish,
     .modifyNumber = 5,
     .modifyEntry = text::kModifyEnglish,
     .modifyPrompt = text::kModifyNewEnglish},
    {.field = FieldId::kTotal},
}};

/// The screens' texts of field `id`.
constexpr const FieldScreens& fieldScreens(FieldId id) { return kFieldScreens[static_cast<std::size_t>(id)]; }

namespace field_screens_detail {
// Each row is its field's, the total alone is left to be computed, and the
// fields the modify screen changes are numbered from 1 in field order.
constexpr bool matchesRecordFields() {
  std::int32_t nextNumber = 1;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const FieldScreens& screens = kFieldScreens[i];
    if (screens.field != kRecordFields[i].id) return false;
    if ((screens.addPrompt == text::kCount) != (kRecordFields[i].kind == FieldKind::kTotal)) return false;
    if (screens.modifyNumber != 0 && screens.modifyNumber != nextNumber++) return false;
    if ((screens.modifyNumber != 0) !=
        (screens.modifyEntry != text::kCount && screens.modifyPrompt != text::kCount))
      return false;
  }
  return true;
}
}  // namespace field_screens_detail
static_assert(field_screens_detail::matchesRecordFields(),
              "kFieldScreens must give every field of kRecordFields its texts, in the same order");
