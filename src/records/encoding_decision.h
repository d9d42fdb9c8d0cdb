// Deciding the data file's encoding from the words it loaded, and turning
// the words of a mixed file into one encoding. Works on the records in
// memory alone: no disk, no state.
//
// A stored word tells of the file's encoding by the readings its bytes, as
// kept, allow (`readingsOf`): one that a single reading can read rules the
// other out, and so does a Latin name that GB reads plainly wrong
// (`plainReading`: "José", which GB reads "Jos茅"); the others are weighed
// (`scoreWord`): many short words are text of both (GBK's 女 and 叶平 are
// valid UTF-8, UTF-8's "José" has the form of GB text). ASCII, and damaged
// words that are text of neither family, tell nothing.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "records/encoding_guess.h"
#include "records/node.h"
#include "records/record_event.h"
#include "records/record_fields.h"
#include "records/text_encoding.h"

/// A stored word that might not fit its field once converted, and the line
/// it ended on, so that its cut can be told of.
struct LongWord {
  const Node* record;
  WordField field;
  long line;
};

/// The words of the records loaded, by what they say of the file's
/// encoding.
struct WordTally {
  long utf8Only = 0;                ///< words that show UTF-8 alone (see `plainReading`)
  long gbOnly = 0;                  ///< words that show GB alone
  long both = 0;                    ///< words both can read, while no word of one reading alone was seen
  ReadingScore score;               ///< of those words
  std::vector<LongWord> longWords;  ///< in list order

  /// Counts what `word`, the `field` of a record, shows. Only what can
  /// still change the decision is looked at: ASCII is nothing; once words
  /// of both are shown, the file is mixed and decided word by word; once a
  /// word shows UTF-8 alone, another UTF-8 word is nothing new; once one
  /// shows GB alone, another that UTF-8 cannot read is nothing new, and a
  /// word of both counts only if it shows UTF-8 (a Latin name).
  void count(std::string_view word, WordField field);
};

/// Counts `word`, the `field` of `record`, ending on `line`, in `tally`, and
/// remembers it when it might not fit once converted. Returns false when
/// there is no memory to remember it.
bool tallyWord(WordTally& tally, const Node& record, const RecordField& field, std::string_view word,
               long line);

/// What is known of a word's bytes without a look at them: what the whole
/// file read so far is.
enum class WordForm {
  kUnknown,
  kUtf8,   ///< well-formed UTF-8
  kAscii,  ///< ASCII
};

/// As `tallyWord`, but first, in line, passes over a word that `form` shows
/// can tell nothing new: ASCII; or, once a word has shown UTF-8 alone,
/// UTF-8 and too short to be a long word.
inline bool tallyWordQuickly(WordTally& tally, const Node& record, const RecordField& field,
                             std::string_view word, long line, WordForm form) {
  if (form == WordForm::kAscii) return true;
  if (form == WordForm::kUtf8 && tally.utf8Only > 0 && 2 * word.size() < field.capacity) return true;
  return tallyWord(tally, record, field, word, line);
}

/// The words of the records after `head`, tallied (no long words noted).
WordTally tallyWords(const Node* head);

/// What a file's words decide.
struct EncodingDecision {
  /// The file's encoding.
  TextEncoding encoding;
  /// For a mixed file (words that show UTF-8 alone and words that show the
  /// GB family alone, some of which convert): the encoding of the words to
  /// convert into `encoding`. Nothing when no word is to be converted.
  std::optional<TextEncoding> convertFrom;
  /// The GB family's encoding for this console (`gbFileEncoding`).
  TextEncoding gb;
  /// The encoding a word of even evidence is taken to be in: the family of
  /// the encoding set.
  TextEncoding even;
};

/// Decides the encoding of the records after `head`, whose words `tally`
/// counted, with `set` the encoding set before (the one a new file gets)
/// and `console` the one typed words arrive in. With some words that show
/// UTF-8 alone and none GB alone, UTF-8; the reverse, the GB family's. When
/// every word reads both ways, both readings are weighed together, on even
/// evidence the family of `set`; with no word but ASCII, `set`. A mixed
/// file is decided word by word: the encoding more of its words are taken
/// to be in, on a tie the family of `set`. Words that show the fewer's
/// encoding alone and of which none converts are damage, not a second
/// encoding: nothing is then converted.
EncodingDecision decideEncoding(const Node* head, const WordTally& tally, TextEncoding set,
                                TextEncoding console);

/// What converting a mixed file's words did.
struct MixedConversion {
  long converted = 0;               ///< how many words were converted
  std::vector<RecordEvent> cuts{};  ///< the converted words that had to be cut, to be told after the file is
};

/// Converts the words of the records after `head` that are taken to be in
/// `decision.convertFrom` into `decision.encoding`: a word that cannot be
/// converted is kept as it is, one that no longer fits is cut at a whole
/// character (a `kWordCut`, its line from `longWords`, the long words the
/// load tallied). A cut that no memory is left to keep is told at once to
/// `outOfTurn`, rather than not at all.
MixedConversion convertMixedWords(Node* head, const EncodingDecision& decision,
                                  const std::vector<LongWord>& longWords, const EventSink& outOfTurn);
