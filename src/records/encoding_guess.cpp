#include "records/encoding_guess.h"

#include <algorithm>
#include <cstdint>

#include "records/gb_codec.h"
#include "records/text_codec.h"
#include "records/word_fit.h"

namespace {

// The weights of the evidence, in points of plausibility. A common hanzi
// and a Chinese character in UTF-8 weigh about as much per byte; UTF-8's a
// little more, since three bytes are read as one ideograph far more rarely
// by chance than two are read as a common hanzi.
constexpr long kSexWord = 8;               // GB's 男 or 女 as a whole sex
constexpr long kCommonHanzi = 4;           // GB2312 level 1, the 3755 common hanzi
constexpr long kOtherHanzi = 1;            // GB2312 level 2
constexpr long kRareGb = -3;               // GBK's and GB18030's additions, user-defined codes
constexpr long kGbSymbol = -3;             // GB2312's punctuation, kana, box drawing...
constexpr long kPinyinBesideLetter = 3;    // GB2312's accented pinyin letters in a Latin name
constexpr long kStrayPinyin = -2;          // and alone
constexpr long kHanziBesideLetter = -6;    // a hanzi against a Latin letter, as in "Jos茅"
constexpr long kIdeograph = 6;             // a CJK ideograph of the Basic Multilingual Plane
constexpr long kRareIdeograph = 2;         // one of the supplementary planes
constexpr long kSyllable = 2;              // kana, hangul
constexpr long kAccentedBesideLetter = 4;  // "é" in "José"
constexpr long kRareLatinAlone = -2;       // Latin Extended-B with no plain letter beside it
constexpr long kLetterOfScript = 1;        // Greek, Cyrillic, Armenian, Hebrew, Arabic
constexpr long kOddCharacter = -4;         // controls, symbols, combining marks, private use...
constexpr long kScriptChange = -6;         // each change of script within a word
constexpr long kLoneLetter = -6;           // a word that is one accented letter, as "Ů"

unsigned char byteAt(std::string_view word, std::size_t at) { return static_cast<unsigned char>(word[at]); }

bool isAsciiLetter(unsigned char byte) {
  const auto lower = static_cast<unsigned char>(byte | 0x20U);
  return lower >= 'a' && lower <= 'z';
}

// True when a character of `word` that ends at `end` has a Latin letter of
// ASCII right before it (`afterLetter`, which the caller knows: a GB trail
// byte can be a letter's byte) or right after it.
bool besideLetter(std::string_view word, bool afterLetter, std::size_t end) {
  return afterLetter || (end < word.size() && isAsciiLetter(byteAt(word, end)));
}

// The score of the GB reading of `word`, which has GB form.
long gbScore(std::string_view word, WordField field) {
  if (field == WordField::kSex && (word == "\xC4\xD0" || word == "\xC5\xAE")) return kSexWord;
  long score = 0;
  bool afterLetter = false;  // the character before was a Latin letter of ASCII
  for (std::size_t at = 0; at < word.size();) {
    const unsigned char lead = byteAt(word, at);
    if (lead < 0x80) {
      afterLetter = isAsciiLetter(lead);
      ++at;
      continue;
    }
    const std::size_t length = gb18030Length(word, at);
    const bool beside = besideLetter(word, afterLetter, at + length);
    afterLetter = false;
    if (length != 2) {
      score += kRareGb;
    } else {
      const unsigned char trail = byteAt(word, at + 1);
      const bool gb2312Trail = trail >= 0xA1;
      bool hanzi = true;
      if (gb2312Trail && lead >= 0xB0 && lead <= 0xD7 && !(lead == 0xD7 && trail >= 0xFA)) {
        score += kCommonHanzi;
      } else if (gb2312Trail && lead >= 0xD8 && lead <= 0xF7) {
        score += kOtherHanzi;
      } else if (gb2312Trail && lead == 0xA8 && trail <= 0xC0) {
        score += beside ? kPinyinBesideLetter : kStrayPinyin;
        hanzi = false;
      } else if (gb2312Trail && lead >= 0xA1 && lead <= 0xA9) {
        score += kGbSymbol;
        hanzi = false;
      } else {
        score += kRareGb;
      }
      if (hanzi && beside) score += kHanziBesideLetter;
    }
    at += length;
  }
  return score;
}

// The scripts that a name's letters are written in, as far as telling two
// readings apart needs them.
enum class Script : std::uint8_t {
  kNone,
  kLatin,
  kHan,
  kKana,
  kHangul,
  kGreek,
  kCyrillic,
  kArmenian,
  kHebrew,
  kArabic,
  kOther
};

// A character of the UTF-8 reading: its script (kNone for punctuation that
// names share across scripts) and its score when no Latin letter is beside
// it, and when one is.
struct CharacterClass {
  Script script;
  long alone;
  long besideLetter;
};

// The class of `c`, not ASCII, by Unicode's blocks.
CharacterClass classOf(std::uint32_t c) {
  const auto in = [c](std::uint32_t first, std::uint32_t last) { return c >= first && c <= last; };
  if (in(0x4E00, 0x9FFF) || in(0x3400, 0x4DBF) || in(0xF900, 0xFAFF)) {
    return {Script::kHan, kIdeograph, kIdeograph};
  }
  if (in(0x20000, 0x3FFFF)) return {Script::kHan, kRareIdeograph, kRareIdeograph};
  if (c == 0x00B7 || c == 0x30FB) return {Script::kNone, 0, 0};  // the middle dot of transcribed names
  if (in(0x3040, 0x30FF)) return {Script::kKana, kSyllable, kSyllable};
  if (in(0xAC00, 0xD7A3)) return {Script::kHangul, kSyllable, kSyllable};
  if (in(0x00C0, 0x017F) && c != 0x00D7 && c != 0x00F7) return {Script::kLatin, 0, kAccentedBesideLetter};
  if (in(0x0180, 0x024F)) return {Script::kLatin, kRareLatinAlone, 0};
  if (in(0x0386, 0x03CE)) return {Script::kGreek, kLetterOfScript, kLetterOfScript};
  if (in(0x0400, 0x04FF)) return {Script::kCyrillic, kLetterOfScript, kLetterOfScript};
  if (in(0x0531, 0x0587)) return {Script::kArmenian, kLetterOfScript, kLetterOfScript};
  if (in(0x05D0, 0x05EA)) return {Script::kHebrew, kLetterOfScript, kLetterOfScript};
  if (in(0x0620, 0x064A)) return {Script::kArabic, kLetterOfScript, kLetterOfScript};
  return {Script::kOther, kOddCharacter, kOddCharacter};
}

// The score of the UTF-8 reading of `word`, which is well-formed UTF-8.
long utf8Score(std::string_view word) {
  long score = 0;
  Script last = Script::kNone;
  int letters = 0;
  int others = 0;  // characters not ASCII
  const auto see = [&](Script script) {
    if (script == Script::kNone) return;
    ++letters;
    if (last != Script::kNone && script != last) score += kScriptChange;
    last = script;
  };
  for (std::size_t at = 0; at < word.size();) {
    const unsigned char byte = byteAt(word, at);
    if (byte < 0x80) {
      if (isAsciiLetter(byte)) see(Script::kLatin);
      ++at;
      continue;
    }
    // In UTF-8 every byte below 0x80 is a character of its own.
    const bool afterLetter = at > 0 && isAsciiLetter(byteAt(word, at - 1));
    const CharacterClass found = classOf(nextCodePoint(word, at));
    score += besideLetter(word, afterLetter, at) ? found.besideLetter : found.alone;
    see(found.script);
    ++others;
  }
  if (others == 1 && letters == 1) score += kLoneLetter;
  return score;
}

// True when the UTF-8 reading of `word`, which is well-formed UTF-8, is a
// Latin name and nothing else: ASCII letters and accented Latin letters
// (U+00C0 to U+017F but × and ÷), one of them at least beside an ASCII
// letter, as in "José".
bool isLatinName(std::string_view word) {
  bool accentBesideLetter = false;
  bool afterLetter = false;
  for (std::size_t at = 0; at < word.size();) {
    const unsigned char byte = byteAt(word, at);
    if (byte < 0x80) {
      if (!isAsciiLetter(byte)) return false;
      afterLetter = true;
      ++at;
      continue;
    }
    const std::uint32_t c = nextCodePoint(word, at);
    if (c < 0xC0 || c > 0x17F || c == 0xD7 || c == 0xF7) return false;
    accentBesideLetter =
        accentBesideLetter || afterLetter || (at < word.size() && isAsciiLetter(byteAt(word, at)));
    afterLetter = false;
  }
  return accentBesideLetter;
}

}  // namespace

bool hasGbForm(std::string_view word) {
  const auto isLead = [](unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; };
  const auto isDigit = [](unsigned char byte) { return byte >= '0' && byte <= '9'; };
  const std::size_t size = word.size();
  for (std::size_t at = 0; at < size;) {
    const unsigned char lead = byteAt(word, at);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    if (!isLead(lead) || at + 1 >= size) return false;
    const unsigned char second = byteAt(word, at + 1);
    if (isDigit(second)) {
      if (at + 3 >= size || !isLead(byteAt(word, at + 2)) || !isDigit(byteAt(word, at + 3))) return false;
      at += 4;
    } else if (second >= 0x40 && second <= 0xFE && second != 0x7F) {
      at += 2;
    } else {
      return false;
    }
  }
  return true;
}

WordReadings readingsOf(std::string_view word) {
  if (isAscii(word)) return WordReadings::kAscii;
  const bool utf8 = isUtf8(word);
  const bool gb = hasGbForm(word);
  if (utf8) return gb ? WordReadings::kBoth : WordReadings::kUtf8Only;
  return gb ? WordReadings::kGbOnly : WordReadings::kNeither;
}

ReadingScore scoreWord(std::string_view word, WordField field) {
  return {.utf8 = utf8Score(word), .gb = gbScore(word, field)};
}

bool hasAsciiLetter(std::string_view word) {
  return std::any_of(word.begin(), word.end(),
                     [](char byte) { return isAsciiLetter(static_cast<unsigned char>(byte)); });
}

WordReadings plainReading(std::string_view word, WordField field, ReadingScore& score) {
  score = scoreWord(word, field);
  return score.gb < 0 && isLatinName(word) ? WordReadings::kUtf8Only : WordReadings::kBoth;
}

TextEncoding likelierEncoding(const ReadingScore& score, TextEncoding gb, TextEncoding even) {
  if (score.utf8 > score.gb) return TextEncoding::kUtf8;
  if (score.gb > score.utf8) return gb;
  return even;
}
