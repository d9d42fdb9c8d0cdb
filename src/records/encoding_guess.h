// Guessing which encoding a data file's names and sexes are in when their
// bytes can be read both as UTF-8 and as the GB family. Short GB words are
// often well-formed UTF-8 (女 is C5 AE, which UTF-8 reads as Ů; 叶平 reads
// as Ҷƽ), and UTF-8 words often have the form of GB text ("José" reads as
// "Jos茅"), so each reading is weighed by how plausible the characters it
// gives are for a name or a sex: common hanzi, the sex words and Latin
// letters with diacritics beside plain ones are likely; scripts mixed within
// a word, a lone accented letter, a hanzi between Latin letters and rare or
// symbol characters are not. Pure functions of the bytes.
#pragma once

#include <string_view>

#include "records/record_event.h"
#include "records/text_encoding.h"

/// The readings a word's bytes allow.
enum class WordReadings {
  kAscii,     ///< ASCII only: text of every encoding, which says nothing
  kUtf8Only,  ///< well-formed UTF-8, but no GB text
  kGbOnly,    ///< GB text by its form (two- and four-byte characters whole), but no UTF-8
  kBoth,      ///< both
  kNeither,   ///< bytes of no character of either: damage, which says nothing
};

/// True when every byte of `word` from 0x80 up starts a two- or four-byte
/// character of the GB family, whole (as `gb18030Length` reads them). Says
/// nothing of whether the family gives that code a character.
bool hasGbForm(std::string_view word);

/// The readings `word` allows.
WordReadings readingsOf(std::string_view word);

/// How plausible each reading of some words is, summed over them: the
/// higher, the likelier. Only the difference means anything.
struct ReadingScore {
  long utf8 = 0;
  long gb = 0;

  ReadingScore& operator+=(const ReadingScore& other) {
    utf8 += other.utf8;
    gb += other.gb;
    return *this;
  }
};

/// Weighs both readings of `word`, a name or a sex (`field`) whose readings
/// are `kBoth`.
ReadingScore scoreWord(std::string_view word, WordField field);

/// True when `word` holds a Latin letter of ASCII.
bool hasAsciiLetter(std::string_view word);

/// What `word`, a name or a sex (`field`) that both readings can read,
/// shows by itself, with `score` set to its weighing: `kUtf8Only` for a
/// Latin name, of ASCII and accented letters, whose GB reading is
/// implausible ("José", "Müller": GB reads "Jos茅", "M眉ller"), else
/// `kBoth`. Never `kGbOnly`: the program stores any UTF-8 a console gives,
/// and a saved UTF-8 word must read as UTF-8 at every load, however odd its
/// characters ("Ҷƽ" only weighs against UTF-8). A GB word that reads as a
/// Latin name would be typed only by mistake.
WordReadings plainReading(std::string_view word, WordField field, ReadingScore& score);

/// The encoding that `score` makes likelier: UTF-8, or `gb` for the GB
/// family; `even` when it says no more for one than for the other.
TextEncoding likelierEncoding(const ReadingScore& score, TextEncoding gb, TextEncoding even);
