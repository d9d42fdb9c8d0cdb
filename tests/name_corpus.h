// Names and sexes for the tests of the encoding decision, made from facts:
// the hundred most common Chinese surnames; every common hanzi (GB2312's
// level 1, codes B0A1 to D7F9) in a given name of one character and in one
// of two; Latin names with diacritics; the sex words. All in UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/text_encoding.h"

/// The hundred most common Chinese surnames, one character each.
const std::vector<std::string>& commonSurnames();

/// GB2312's 3755 common hanzi, in code order, made from their GB codes by
/// the program's own converter.
const std::vector<std::string>& commonHanzi();

/// Every name of the corpus: each surname alone; each common hanzi after a
/// surname as a given name of one character, and again first in one of two;
/// then the Latin names.
const std::vector<std::string>& corpusNames();

/// Latin names with diacritics, as in a class abroad.
const std::vector<std::string>& latinNames();

/// The sexes a record is given: 男, 女, and the letter F, which leaves the
/// name to say the encoding alone.
const std::vector<std::string>& corpusSexes();

/// `utf8` as a console in `console` types it, or nothing when it cannot (a
/// GBK console lacks "ë", which a GB18030 one types as four bytes).
std::optional<std::string> typedIn(const std::string& utf8, TextEncoding console);
