/*
 * Builds the test names in UTF-8 from three sources: a literal string of surnames, the GB code
 * range run through the program's own decoder, and a list of Latin names. Each list is a
 * function-local static, built on first call and then returned by reference, so the combined list
 * can call the others without depending on initialisation order. A separate function turns one of
 * these words into the bytes a given console would send.
 */
#include "name_corpus.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "records/gb_codec.h"
#include "records/text_codec.h"

namespace {

// One UTF-8 character at a time.
std::vector<std::string> characters(std::string_view utf8) {
  std::vector<std::string> split;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t begin = at;
    nextCodePoint(utf8, at);
    split.emplace_back(utf8.substr(begin, at - begin));
  }
  return split;
}

std::vector<std::string> makeCommonHanzi() {
  std::vector<std::string> hanzi;
  // 40 rows of 94 codes less the five past D7F9 give 3755; a code the decoder rejects is skipped,
  // not stored empty.
  for (unsigned lead = 0xB0; lead <= 0xD7; ++lead) {
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
      if (lead == 0xD7 && trail > 0xF9) break;  // the level's last row ends at D7F9
      const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      if (const std::optional<std::string> utf8 = gbToUtf8(std::string_view(code, 2), false)) {
        hanzi.push_back(*utf8);
      }
    }
  }
  return hanzi;
}

std::vector<std::string> makeCorpusNames() {
  const std::vector<std::string>& surnames = commonSurnames();
  const std::vector<std::string>& hanzi = commonHanzi();
  std::vector<std::string> names = surnames;
  for (std::size_t i = 0; i < hanzi.size(); ++i) {
    names.push_back(surnames[i % surnames.size()] + hanzi[i]);
    // Stepping by 7, which shares no factor with the 100 surnames, reaches every surname before
    // repeating and mostly differs from the line above: i = 1 takes surname 1 there and surname 10
    // here. The last hanzi wraps round to pair with the first.
    names.push_back(surnames[(7 * i + 3) % surnames.size()] + hanzi[i] + hanzi[(i + 1) % hanzi.size()]);
  }
  for (const std::string& name : latinNames()) names.push_back(name);
  return names;
}

}  // namespace

const std::vector<std::string>& commonSurnames() {
  static const std::vector<std::string> surnames = characters(
      "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈"
      "姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
  return surnames;
}

const std::vector<std::string>& commonHanzi() {
  static const std::vector<std::string> hanzi = makeCommonHanzi();
  return hanzi;
}

const std::vector<std::string>& latinNames() {
  static const std::vector<std::string> names = {
      "José",  "Zoë",   "Müller",  "François", "Søren", "Ångström", "Łukasz",  "Dvořák", "Chloé",
      "Renée", "Noël",  "Björn",   "Jürgen",   "Núñez", "Peña",     "Gómez",   "Émile",  "Hélène",
      "Çelik", "Şahin", "Øystein", "Mário",    "João",  "Zoé",      "Thérèse", "Ruairí", "Siân",
      "Åsa",   "Gösta", "Straße",  "Kovač",    "Šimun", "Lüdke",    "André",   "Inès",   "Sébastien"};
  return names;
}

const std::vector<std::string>& corpusNames() {
  static const std::vector<std::string> names = makeCorpusNames();
  return names;
}

const std::vector<std::string>& corpusSexes() {
  static const std::vector<std::string> sexes = {"男", "女", "F"};
  return sexes;
}

std::optional<std::string> typedIn(const std::string& utf8, TextEncoding console) {
  std::optional<std::string> bytes = convertWord(utf8, TextEncoding::kUtf8, console);
  // A successful conversion is not enough for GBK: the bytes must come back unchanged when shown
  // on that console, otherwise the word counts as one it cannot type.
  if (bytes && console == TextEncoding::kGbk && showWord(*bytes, TextEncoding::kGb18030, console) != *bytes) {
    return std::nullopt;
  }
  return bytes;
}
