/*
 * Converts words between the GB family and UTF-8, copying ASCII as it is and looking up the rest.
 * Both directions share one set of two-byte tables, built on first use from the system's converter
 * and the extra GB18030 codes, and both give up when that converter read nothing. Decoding
 * measures each character, then finds it by slot or by four-byte code. Encoding tries the codes in
 * a fixed order of preference, which decides what a character is saved as.
 */
#include "records/gb_codec.h"

#include <vector>

#include "records/gb18030_tables.h"
#include "records/word_fit.h"

namespace {

constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kLastTrail = 0xFE;
// 191 trail values for each lead, counting 0x7F, whose slot stays empty so that the index needs no
// special case.
constexpr unsigned kTrails = kLastTrail - kFirstTrail + 1;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Runs from 0 for 81 40 to 125 * 191 + 190 = 24065 for FE FE. Bytes outside the lead and trail
// ranges would index outside the table.
std::size_t slotOf(unsigned lead, unsigned trail) {
  return (lead - kFirstLead) * kTrails + (trail - kFirstTrail);
}

// The two-byte codes both ways, made the first time a word is converted.
struct TwoByteTables {
  std::vector<std::uint32_t> character;  // by slotOf(lead, trail); 0 for none
  // Zero can mean none because the lowest code is 0x8140.
  std::vector<std::uint16_t> bmpCode;    // by character below U+10000; 0 for none
  std::vector<bool> bmpCodeIsExtra;      // the code is one GB18030 has and GBK lacks
  bool available = false;                // the system's converter read GBK
};

TwoByteTables makeTables() {
  TwoByteTables tables;
  tables.character.assign(std::size_t{kLastLead - kFirstLead + 1} * kTrails, 0);
  tables.bmpCode.assign(0x10000, 0);
  tables.bmpCodeIsExtra.assign(0x10000, false);
  for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
    for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
      if (trail == 0x7F) continue;
      const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
      // The extra table is asked first, so its character wins where the system reads the same code
      // differently.
      const std::optional<std::uint32_t> extra = extraTwoByteCharacter(code);
      const std::uint32_t character =
          extra ? *extra
                : systemTwoByteCharacter(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      if (character == 0) continue;
      // Extra codes come from a built-in table and would be found without any converter, so they
      // do not count as proof of one.
      if (!extra) tables.available = true;
      tables.character[slotOf(lead, trail)] = character;
      // When several codes read as one character, the lowest is kept for writing, though each of
      // them still reads. Characters from U+10000 up do not fit this table; appendGb looks for
      // them elsewhere.
      if (character < 0x10000 && tables.bmpCode[character] == 0) {
        tables.bmpCode[character] = code;
        tables.bmpCodeIsExtra[character] = extra.has_value();
      }
    }
  }
  return tables;
}

const TwoByteTables& twoByteTables() {
  // A local static is initialised once, even when several threads arrive together, and is only
  // read afterwards.
  static const TwoByteTables tables = makeTables();
  return tables;
}

}  // namespace

// Each further byte carries six bits. U+4DAE takes the three-byte branch and becomes E4 B6 AE.
void appendUtf8(std::uint32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | codePoint >> 6));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | codePoint >> 12));
    out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | codePoint >> 18));
    out.push_back(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

namespace {

// Appends the GB code of `codePoint` (not ASCII) to `out`: GBK's two bytes,
// else, unless `gbkOnly`, GB18030's code, or the code that the 2005 edition
// and code page 936 gave a private-use character the 2022 edition has none
// for; else "?" when `gbkOnly`. Returns false, appending nothing, when
// `codePoint` has no code and `gbkOnly` is not set.
bool appendGb(std::uint32_t codePoint, bool gbkOnly, const TwoByteTables& tables, std::string& out) {
  std::optional<std::uint16_t> code;
  if (codePoint < 0x10000) {
    // With gbkOnly an extra code counts as no code, so the character ends as a question mark.
    if (tables.bmpCode[codePoint] != 0 && !(gbkOnly && tables.bmpCodeIsExtra[codePoint])) {
      code = tables.bmpCode[codePoint];
    }
  } else if (!gbkOnly) {
    code = extraTwoByteCode(codePoint);
  }
  // A four-byte code is sought only when no two-byte one was found.
  const std::optional<std::string> four = code || gbkOnly ? std::nullopt : fourByteCode(codePoint);
  // Comes last because these codes read back as other characters.
  if (!code && !four && !gbkOnly) code = formerTwoByteCode(codePoint);
  if (code) {
    out.push_back(static_cast<char>(*code >> 8));
    out.push_back(static_cast<char>(*code & 0xFF));
    return true;
  }
  if (four) {
    out.append(*four);
    return true;
  }
  if (!gbkOnly) return false;
  out.push_back('?');
  return true;
}

}  // namespace

std::uint32_t nextCodePoint(std::string_view utf8, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  // The shortest length is two, so ASCII must be handled before calling, as utf8ToGb does.
  const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // Keeps the lead's payload bits: for length 3 the mask is 0x0F, so E4 B6 AE goes 0x4, 0x136,
  // 0x4DAE.
  std::uint32_t codePoint = lead & (0x7FU >> length);
  for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i) {
    codePoint = codePoint << 6 | (static_cast<unsigned char>(utf8[at + i]) & 0x3FU);
  }
  at += length;
  return codePoint;
}

std::optional<std::string> gbToUtf8(std::string_view gb, bool lenient) {
  const TwoByteTables& tables = twoByteTables();
  if (!tables.available) return std::nullopt;
  std::string out;
  out.reserve(gb.size() * 3 / 2 + 4);
  for (std::size_t at = 0; at < gb.size();) {
    const auto byte = static_cast<unsigned char>(gb[at]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++at;
      continue;
    }
    const std::size_t length = gb18030Length(gb, at);
    std::uint32_t character = 0;
    if (length == 2) {
      // There is no range check here: the lookup relies on gb18030Length answering 2 only for a
      // held pair within the table.
      character = tables.character[slotOf(byte, static_cast<unsigned char>(gb[at + 1]))];
    } else if (length == 4 && at + 4 <= gb.size()) {
      character = fourByteCharacter(gb.substr(at, 4)).value_or(0);
    }
    if (character == 0) {
      if (!lenient) return std::nullopt;
      out.append(kReplacement);
      // Steps over one byte, not the whole code, so the byte after it is tried afresh and an ASCII
      // letter there survives.
      ++at;
      continue;
    }
    appendUtf8(character, out);
    at += length;
  }
  return out;
}

std::optional<std::string> utf8ToGb(std::string_view utf8, bool gbkOnly) {
  const TwoByteTables& tables = twoByteTables();
  if (!tables.available) return std::nullopt;
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++at;
      continue;
    }
    // One character without a code discards the whole word rather than returning part of it. With
    // gbkOnly this cannot happen, since appendGb then falls back to a question mark.
    if (!appendGb(nextCodePoint(utf8, at), gbkOnly, tables, out)) return std::nullopt;
  }
  return out;
}
