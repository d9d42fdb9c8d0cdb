#include "records/encoding_decision.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "records/text_codec.h"
#include "records/word_fit.h"

void WordTally::count(std::string_view word, WordField field) {
  if (isAscii(word)) return;
  if (utf8Only > 0 && gbOnly > 0) return;
  if (!isUtf8(word)) {
    if (gbOnly == 0 && hasGbForm(word)) ++gbOnly;
    return;
  }
  if (utf8Only > 0) return;
  if (!hasGbForm(word)) {
    ++utf8Only;
    return;
  }
  if (gbOnly > 0 && !hasAsciiLetter(word)) return;
  ReadingScore wordScore;
  if (plainReading(word, field, wordScore) == WordReadings::kUtf8Only) {
    ++utf8Only;
  } else if (gbOnly == 0) {
    ++both;
    score += wordScore;
  }
}

bool tallyWord(WordTally& tally, const Node& record, const RecordField& field, std::string_view word,
               long line) {
  if (isAscii(word)) return true;
  tally.count(word, field.wordField);
  // Converted either way, a word at most doubles: a two-byte UTF-8
  // character can take GB18030's four, and a few of GB18030's two-byte
  // codes stand for characters of four bytes in UTF-8.
  if (2 * word.size() < field.capacity) return true;
  try {
    tally.longWords.push_back({&record, field.wordField, line});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

WordTally tallyWords(const Node* head) {
  WordTally tally;
  for (const Node* node = head->next; node != nullptr; node = node->next) {
    for (const RecordField& field : kRecordFields) {
      if (field.kind == FieldKind::kWord) tally.count(wordText(field, *node), field.wordField);
    }
  }
  return tally;
}

namespace {

// The encoding that the word `word`, a name or a sex (`field`), is taken to
// be in: its one reading's, or the likelier of both (the GB family's being
// `gb`, the one that even evidence gives `even`); nothing for ASCII and
// damage.
std::optional<TextEncoding> wordEncoding(std::string_view word, WordField field, TextEncoding gb,
                                         TextEncoding even) {
  switch (readingsOf(word)) {
    case WordReadings::kUtf8Only:
      return TextEncoding::kUtf8;
    case WordReadings::kGbOnly:
      return gb;
    case WordReadings::kBoth:
      return likelierEncoding(scoreWord(word, field), gb, even);
    case WordReadings::kAscii:
    case WordReadings::kNeither:
      break;
  }
  return std::nullopt;
}

// True when a word of the records after `head` that shows the encoding
// `from` alone converts into `to`. Words that one reading alone reads are
// tried first, which needs no weighing; then words of both that show it
// (`plainReading`).
bool anySureWordConverts(const Node* head, TextEncoding from, TextEncoding to) {
  const WordReadings sure = isGbFamily(from) ? WordReadings::kGbOnly : WordReadings::kUtf8Only;
  for (const bool weighed : {false, true}) {
    for (const Node* node = head->next; node != nullptr; node = node->next) {
      for (const RecordField& field : kRecordFields) {
        if (field.kind != FieldKind::kWord) continue;
        const std::string_view word = wordText(field, *node);
        WordReadings readings = readingsOf(word);
        if (weighed != (readings == WordReadings::kBoth)) continue;
        ReadingScore score;
        if (weighed) readings = plainReading(word, field.wordField, score);
        if (readings == sure && convertWord(word, from, to)) return true;
      }
    }
  }
  return false;
}

// How the words of the fewer encoding of a mixed file are converted.
struct Conversion {
  const EncodingDecision& decision;
  const std::vector<LongWord>& longWords;
  std::size_t next = 0;  // the first of `longWords` not yet passed
  MixedConversion done = {};
};

// Converts the word in `field` of `record` as `conversion` says, when it is
// taken to be in the encoding converted from and can be converted; cuts it
// at a whole character when it no longer fits.
void convertField(char* field, std::size_t capacity, WordField which, const Node& record,
                  Conversion& conversion, const EventSink& outOfTurn) {
  const EncodingDecision& decision = conversion.decision;
  const std::vector<LongWord>& longWords = conversion.longWords;
  const bool isLong = conversion.next < longWords.size() && longWords[conversion.next].record == &record &&
                      longWords[conversion.next].field == which;
  const long line = isLong ? longWords[conversion.next++].line : 0;
  const std::string_view word = fieldText(field, capacity);
  if (wordEncoding(word, which, decision.gb, decision.even) != decision.convertFrom) return;
  const std::optional<std::string> converted = convertWord(word, *decision.convertFrom, decision.encoding);
  if (!converted) return;  // no text of its encoding: kept as it is
  ++conversion.done.converted;
  const std::size_t keep = fitWord(*converted, capacity, decision.encoding);
  std::memcpy(field, converted->data(), keep);
  field[keep] = '\0';
  if (keep == converted->size()) return;
  RecordEvent cut{.kind = EventKind::kWordCut, .firstLine = line, .lastLine = line, .field = which};
  try {
    cut.stored = field;
    conversion.done.cuts.push_back(cut);
  } catch (const std::bad_alloc&) {
    outOfTurn(cut);  // told at once, out of turn, rather than not at all
  }
}

}  // namespace

EncodingDecision decideEncoding(const Node* head, const WordTally& tally, TextEncoding set,
                                TextEncoding console) {
  const TextEncoding gb = gbFileEncoding(console);
  // Even evidence goes to the family of the encoding set, the one a new
  // file gets (`Terminal::newFileEncoding`): the console's on POSIX, where
  // a file is most likely the console's; GBK on Windows, whose files are
  // GBK whatever the console's code page.
  const TextEncoding even = isGbFamily(set) ? gb : TextEncoding::kUtf8;
  EncodingDecision decision{.encoding = set, .convertFrom = std::nullopt, .gb = gb, .even = even};
  if (tally.utf8Only == 0 && tally.gbOnly == 0) {
    // Every word can be read both ways; with none but ASCII the encoding set stays.
    if (tally.both > 0) decision.encoding = likelierEncoding(tally.score, gb, even);
    return decision;
  }
  if (tally.gbOnly == 0) {
    decision.encoding = TextEncoding::kUtf8;
    return decision;
  }
  if (tally.utf8Only == 0) {
    decision.encoding = gb;
    return decision;
  }
  long utf8Words = 0;
  long gbWords = 0;
  for (const Node* node = head->next; node != nullptr; node = node->next) {
    for (const RecordField& field : kRecordFields) {
      if (field.kind != FieldKind::kWord) continue;
      const std::optional<TextEncoding> found =
          wordEncoding(wordText(field, *node), field.wordField, gb, even);
      if (found) ++(isGbFamily(*found) ? gbWords : utf8Words);
    }
  }
  const bool toUtf8 = utf8Words > gbWords || (utf8Words == gbWords && !isGbFamily(set));
  const TextEncoding from = toUtf8 ? gb : TextEncoding::kUtf8;
  decision.encoding = toUtf8 ? TextEncoding::kUtf8 : gb;
  // Words that show the fewer's encoding alone, none of which can be
  // converted, are damage, bytes of no character, not a second encoding:
  // the file is not mixed, and nothing of it is converted. (Words both
  // encodings read are then left alone too: a UTF-8 file whose "Zoë" or
  // Greek has the form of GB text must not be converted at every load.)
  if (anySureWordConverts(head, from, decision.encoding)) decision.convertFrom = from;
  return decision;
}

MixedConversion convertMixedWords(Node* head, const EncodingDecision& decision,
                                  const std::vector<LongWord>& longWords, const EventSink& outOfTurn) {
  if (!decision.convertFrom) return {};
  Conversion conversion{.decision = decision, .longWords = longWords};
  for (Node* node = head->next; node != nullptr; node = node->next) {
    for (const RecordField& field : kRecordFields) {
      if (field.kind == FieldKind::kWord)
        convertField(field.word(*node), field.capacity, field.wordField, *node, conversion, outOfTurn);
    }
  }
  return std::move(conversion.done);
}
