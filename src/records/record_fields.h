// The fields of a stored record, in the order the data file and the table
// give them: one table that the loader, the formatter, the table row, the
// add and modify screens and the tests' record helpers all walk.
//
// Adding a stored field: add it to `Node`, give it a row here, and a row in
// console/field_screens.h (its prompts); its words go in console/texts.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "records/buffer_text.h"
#include "records/node.h"
#include "records/record_event.h"

/// What a field holds, which says how it is read, written, shown and entered.
enum class FieldKind {
  kNumber,  ///< the student number: a 32-bit integer, entered on the add screen only
  kWord,    ///< bytes as typed, NUL-terminated, in `capacity` bytes
  kScore,   ///< a 32-bit integer, entered on the add screen and changed on the modify screen
  kTotal,   ///< a 32-bit integer read and written as stored; the screens compute it from the scores
};

/// The fields of a record, by their place in the table below.
enum class FieldId : std::size_t { kId, kName, kSex, kChinese, kMath, kEnglish, kTotal };

/// One field of a record: what it holds and where in `Node` it lives.
struct RecordField {
  FieldId id;
  FieldKind kind;
  /// The integer of a field that is not a word.
  std::int32_t Node::*number = nullptr;
  /// The bytes of a word field, `capacity` of them, terminator included.
  char* (*word)(Node&) = nullptr;
  std::size_t capacity = 0;
  /// Which word a word field is, as events name it.
  WordField wordField = WordField::kName;
};

/// Every stored field, in file and table order.
inline constexpr std::array<RecordField, 7> kRecordFields = {{
    {.id = FieldId::kId, .kind = FieldKind::kNumber, .number = &Node::id},
    {.id = FieldId::kName,
     .kind = FieldKind::kWord,
     .word = [](Node& node) -> char* { return node.name; },
     .capacity = kNameCapacity,
     .wordField = WordField::kName},
    {.id = FieldId::kSex,
     .kind = FieldKind::kWord,
     .word = [](Node& node) -> char* { return node.sex; },
     .capacity = kSexCapacity,
     .wordField = WordField::kSex},
    {.id = FieldId::kChinese, .kind = FieldKind::kScore, .number = &Node::chinese},
    {.id = FieldId::kMath, .kind = FieldKind::kScore, .number = &Node::math},
    {.id = FieldId::kEnglish, .kind = FieldKind::kScore, .number = &Node::english},
    {.id = FieldId::kTotal, .kind = FieldKind::kTotal, .number = &Node::total},
}};

/// How many fields a record stores.
inline constexpr std::size_t kFieldCount = kRecordFields.size();

/// How many of the fields are words; `WordField` numbers them from 0, in
/// field order.
inline constexpr std::size_t kWordFieldCount = [] {
  std::size_t count = 0;
  for (const RecordField& field : kRecordFields) count += field.kind == FieldKind::kWord ? 1 : 0;
  return count;
}();

/// The stored text of word field `field` of `record`.
inline std::string_view wordText(const RecordField& field, const Node& record) {
  return fieldText(field.word(const_cast<Node&>(record)), field.capacity);
}

/// Calls `visit(index)` for each field in order, `index` being a
/// std::integral_constant, so that `kRecordFields[index]` is a constant and
/// the walk costs no more than the fields spelt out one by one. Stops at,
/// and returns false after, the first call that returns false; a `visit`
/// returning void visits every field.
template <typename Visit>
constexpr bool forEachField(Visit&& visit) {
  const auto one = [&](auto index) {
    if constexpr (std::is_void_v<decltype(visit(index))>) {
      visit(index);
      return true;
    } else {
      return static_cast<bool>(visit(index));
    }
  };
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (one(std::integral_constant<std::size_t, I>{}) && ...);
  }
  (std::make_index_sequence<kFieldCount>{});
}

/// The most bytes `writeFields` writes, or writes over, for the fields
/// themselves, when each stored word byte is written as at most
/// `bytesPerWordByte` bytes.
constexpr std::size_t maxFieldBytes(std::size_t bytesPerWordByte) {
  std::size_t bytes = 0;
  for (const RecordField& field : kRecordFields)
    bytes += field.kind == FieldKind::kWord ? bytesPerWordByte * (field.capacity - 1) : kIntRoom;
  return bytes;
}

/// Writes the fields of `record` in order at `out`: the integers in decimal,
/// each word as `writeWord(out, stored, capacity)` writes it (`stored` being
/// its NUL-terminated field and `capacity` that field's size, a
/// std::integral_constant), and before each field after the first, what
/// `gap(out, index)` writes. Each writer returns the position just after
/// what it wrote, as this does.
template <typename WriteWord, typename WriteGap>
char* writeFields(char* out, const Node& record, WriteWord&& writeWord, WriteGap&& gap) {
  forEachField([&](auto index) {
    constexpr RecordField field = kRecordFields[decltype(index)::value];
    if constexpr (decltype(index)::value > 0) out = gap(out, decltype(index)::value);
    if constexpr (field.kind == FieldKind::kWord) {
      out = writeWord(out, static_cast<const char*>(field.word(const_cast<Node&>(record))),
                      std::integral_constant<std::size_t, field.capacity>{});
    } else {
      out = writeInt(out, record.*field.number);
    }
  });
  return out;
}

namespace record_fields_detail {
constexpr bool inIdOrder() {
  for (std::size_t i = 0; i < kFieldCount; ++i)
    if (static_cast<std::size_t>(kRecordFields[i].id) != i) return false;
  return true;
}
constexpr bool wordsInOrder() {
  std::size_t next = 0;
  for (const RecordField& field : kRecordFields) {
    if (field.kind != FieldKind::kWord) continue;
    if (static_cast<std::size_t>(field.wordField) != next++) return false;
  }
  return true;
}
}  // namespace record_fields_detail
static_assert(record_fields_detail::wordsInOrder(), "word fields must be WordField 0, 1, ... in field order");
static_assert(record_fields_detail::inIdOrder(), "kRecordFields must list the fields in FieldId order");
