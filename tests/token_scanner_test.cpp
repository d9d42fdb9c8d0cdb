// Unit tests of the token scanner ("%d" and "%s" rules, over-long words,
// line ends, line numbers) and of fitting a word to its field.

#include "records/token_scanner.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "records/byte_source.h"
#include "records/node.h"
#include "records/word_fit.h"

namespace {

// Hands out the bytes of a string, at most `chunk` bytes per read.
class StringSource final : public ByteSource {
 public:
  // The text is kept as a view, so the string behind it must outlive the source. A chunk of 0
  // would make the first read return 0, which looks the same as an empty input.
  StringSource(std::string_view text, std::size_t chunk) : text_(text), chunk_(chunk) {}

  std::size_t read(char* buffer, std::size_t capacity) override {
    // The smallest of three limits wins: the caller's room, the chunk and what is left. A text of
    // 5 bytes with chunk 2 and capacity 3 arrives as 2, 2 and 1 bytes, and after that reads give
    // 0, the sign of the end.
    const std::size_t n = std::min({capacity, chunk_, text_.size() - position_});
    std::memcpy(buffer, text_.data() + position_, n);
    // Moving on by just the bytes handed out makes the next read continue there, with none lost or
    // repeated.
    position_ += n;
    return n;
  }

 private:
  std::string_view text_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

// Names the scanner call a step makes. run() has one switch case per value, so a new value needs a
// case there and a helper below that builds its step.
enum class Op { kInt, kWord, kSkipLine, kSkipSpace, kRestOfLineBlank, kSkipByte, kAtNul, kSkipNuls };

// One call on the scanner and what it must give.
struct Step {
  Op op = Op::kInt;
  // When this or the scanner's answer is not kOk, run() compares just the results and leaves value
  // and word alone.
  ScanResult result = ScanResult::kOk;   // kInt, kWord
  std::int32_t value = 0;                // kInt
  std::string word;                      // kWord
  // Counts the terminating NUL too, so a capacity of 4 holds words of up to 3 bytes. run() reads
  // into 256 bytes, which a step's capacity must stay below for its check behind the field to have
  // bytes to look at.
  std::size_t capacity = kNameCapacity;  // kWord
  bool cut = false;                      // kWord
  // One flag serves the five calls that answer with a bool; what true means depends on the call,
  // as the helpers' parameter names tell.
  bool more = true;                      // kSkipLine, kSkipSpace, kRestOfLineBlank, kSkipByte, kAtNul
  std::uint64_t nuls = 0;                // kSkipNuls: how many it takes
  // Looked at only when nuls is not 0; otherwise run() expects the scanner to leave the caller's
  // variable as it was.
  long nulLine = 0;                      // kSkipNuls: the line of the last
  // 0 is free to mean "not checked" because lines count from 1.
  long line = 0;                         // line() after the step; 0: not checked

  // Returns a changed copy, so it can be chained onto a helper's temporary inside the table, as in
  // word("x").at(2), and the step it is called on stays as it is.
  Step at(long expectedLine) const {
    Step step = *this;
    step.line = expectedLine;
    return step;
  }
};

// The other helpers build on this one and set just the fields their own call looks at; the rest
// keep the defaults of Step.
Step step(Op op, ScanResult result = ScanResult::kOk) {
  Step made;
  made.op = op;
  made.result = result;
  return made;
}
// Expects kOk along with the value, since step() defaults to it.
Step integer(std::int32_t value) {
  Step made = step(Op::kInt);
  made.value = value;
  return made;
}
// The value stays 0 here but is not compared, because run() checks it only after kOk.
Step noInteger(ScanResult result) { return step(Op::kInt, result); }
// The text is what the field must hold after the call, not what stands in the input; the two
// differ when the word is cut.
Step word(std::string text, std::size_t capacity = kNameCapacity, bool cut = false) {
  Step made = step(Op::kWord);
  made.word = std::move(text);
  made.capacity = capacity;
  made.cut = cut;
  return made;
}
// The scanner must still consume the whole word: "abcdef" read with capacity 3 leaves "ab" in the
// field, and the next word is the one after it, not "cdef".
Step cutWord(std::string kept, std::size_t capacity) { return word(std::move(kept), capacity, true); }
Step noWord() { return step(Op::kWord, ScanResult::kEnd); }
// False stands for an input that ran out before a line end, as with "last" at the end of the
// skipLine case.
Step skipLine(bool lineEndFound) {
  Step made = step(Op::kSkipLine);
  made.more = lineEndFound;
  return made;
}
// True means that something other than whitespace is next. Where NULs are damage, a NUL counts as
// such, so the case that starts with three of them expects true at once.
Step skipSpace(bool tokenFollows) {
  Step made = step(Op::kSkipSpace);
  made.more = tokenFollows;
  return made;
}
// The call looks ahead but stays on its line: after "1 2" the answer is true with line() still 1,
// and only reading the 3 moves it to 2.
Step restOfLineBlank(bool blank) {
  Step made = step(Op::kRestOfLineBlank);
  made.more = blank;
  return made;
}

// Expects true just where NULs are damage and one is the very next byte; with NulBytes::kSpace the
// answer is false even in front of a NUL.
Step atNul(bool nul) {
  Step made = step(Op::kAtNul);
  made.more = nul;
  return made;
}
// The count covers NULs with whitespace between them. For three NULs, CR LF, a blank line and two
// more NULs it is 5, and lastLine is 3, the line of the last one.
Step skipNuls(std::uint64_t count, long lastLine = 0) {
  Step made = step(Op::kSkipNuls);
  made.nuls = count;
  made.nulLine = lastLine;
  return made;
}
// For results other than the end of the input, such as kNul when a NUL stands where the word
// should start.
Step noWord(ScanResult result) { return step(Op::kWord, result); }

// The byte Ctrl+Z produces. The scanner does not treat it as whitespace, so it can also be part of
// a word.
constexpr unsigned char kCtrlZ = 0x1A;
// When false is expected, the input must not move: in "x" after two Ctrl+Z bytes the third call
// fails and the word is still read whole.
Step skipCtrlZ(bool taken) {
  Step made = step(Op::kSkipByte);
  made.more = taken;
  return made;
}

// Results are compared by name, so that a failed check prints "kNul" instead of a bare number.
const char* resultName(ScanResult result) {
  switch (result) {
    case ScanResult::kOk:
      return "kOk";
    case ScanResult::kEnd:
      return "kEnd";
    case ScanResult::kNotANumber:
      return "kNotANumber";
    case ScanResult::kOutOfRange:
      return "kOutOfRange";
    case ScanResult::kNul:
      return "kNul";
  }
  // Reached only by a value outside the enumerators; without it the function could end with no
  // return value.
  return "?";
}

struct Case {
  const char* name;
  // A std::string, because some inputs hold NUL bytes. A plain literal would stop at the first
  // one, so those cases pass the length, such as 11 for "12\0ab\0\0 \n\0x", or add the NULs one by
  // one.
  std::string input;
  std::vector<Step> steps;
  // This and the next field have defaults so that a case gives them only when it needs another
  // encoding or treats NULs as damage. To set nul, a case must spell out the encoding as well.
  TextEncoding encoding = TextEncoding::kUtf8;  // of the words, for cutting them
  NulBytes nul = NulBytes::kSpace;
};

// With its terminator it needs a field of 5 bytes; in one of 4 nothing of it may remain, as half a
// character is worse than none.
const std::string kSmile = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
constexpr TextEncoding kGbk = TextEncoding::kGbk;
// The trail byte 0xD0 lies in the lead byte range too, so where a character starts can only be
// told by walking from the start of the word.
const std::string kGbkZhong = "\xD6\xD0";  // 中 in GBK
// Six of these make 12 bytes, one more than the sex field holds beside its terminator, so five, or
// 10 bytes, are kept.
const std::string kGbkNan = "\xC4\xD0";    // 男 in GBK
const std::string kX = "x";
constexpr TextEncoding kGb18030 = TextEncoding::kGb18030;
// Lead 0x94, digit 0x39, lead 0xFC, digit 0x36. The digits are plain ASCII bytes, so a cut that
// looks at single bytes could fall in the middle.
const std::string kGb18030Smile = "\x94\x39\xFC\x36";  // U+1F600 in GB18030, four bytes
const std::string kGb18030Ext = "\x81\x39\xEE\x39";    // U+3400 in GB18030, four bytes

// With times at 0 or below the result is empty.
std::string repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// The steps of a case run on one scanner and go on where the last one stopped, so they also show
// what a failed call consumed. In "abc 5" two failed readInt calls are followed by word("abc"):
// the word stayed unread. In "--5" the second call gives -5: the first sign was taken.
std::vector<Case> cases() {
  return {
      {"number then word", "42abc", {integer(42), word("abc"), noInteger(ScanResult::kEnd), noWord()}},
      {"signs", "+7 -7 +0 -0", {integer(7), integer(-7), integer(0), integer(0)}},
      {"32-bit limits", "-2147483648 2147483647", {integer(INT32_MIN), integer(INT32_MAX)}},
      {"leading zeros", "0000000000000000000042 -00000000000000000001", {integer(42), integer(-1)}},
      {"just above the top", "2147483648 5", {noInteger(ScanResult::kOutOfRange), integer(5)}},
      {"just below the bottom", "-2147483649 x", {noInteger(ScanResult::kOutOfRange), word("x")}},
      {"long number consumed whole",
       "99999999999999999999abc",
       {noInteger(ScanResult::kOutOfRange), word("abc"), noWord()}},
      {"sign alone", "-", {noInteger(ScanResult::kNotANumber), noInteger(ScanResult::kEnd)}},
      {"sign then word", "-x", {noInteger(ScanResult::kNotANumber), word("x")}},
      {"sign then space", "+ 5", {noInteger(ScanResult::kNotANumber), integer(5)}},
      {"two signs", "--5", {noInteger(ScanResult::kNotANumber), integer(-5)}},
      {"word where a number belongs stays unread",
       "abc 5",
       {noInteger(ScanResult::kNotANumber), noInteger(ScanResult::kNotANumber), word("abc"), integer(5)}},
      {"tab-separated", "Ann\tF\t90\t-3", {word("Ann"), word("F"), integer(90), integer(-3)}},
      {"every whitespace byte ends a word",
       "a\vb\fc\rd\ne f\tg",
       {word("a"), word("b"), word("c"), word("d"), word("e"), word("f"), word("g"), noWord()}},
      {"a NUL byte separates tokens like whitespace",
       std::string(1, '\0') + "a" + std::string(1, '\0') + "b" + std::string(2, '\0') + "7" +
           std::string(1, '\0'),
       {word("a"), word("b"), integer(7), noWord()}},
      {"a NUL byte, where NULs are damage, ends a token and is never skipped",
       std::string("12\0ab\0\0 \n\0x", 11),
       {integer(12), atNul(true), noInteger(ScanResult::kNul), noWord(ScanResult::kNul), skipSpace(true),
        skipNuls(1, 1), atNul(false), skipNuls(0), word("ab"), skipNuls(3, 2).at(2), word("x").at(2),
        noWord()},
       TextEncoding::kUtf8,
       NulBytes::kDamage},
      {"where NULs are damage, a run may start the input and end it",
       std::string(3, '\0') + "\r\n \n" + std::string(2, '\0'),
       {skipSpace(true), noInteger(ScanResult::kNul), skipNuls(5, 3).at(3), skipSpace(false), atNul(false),
        noWord()},
       TextEncoding::kUtf8,
       NulBytes::kDamage},
      {"where NULs are damage, a word ends at one, and a line is skipped up to one",
       std::string("abc\0d\n-\0 x y\0z\n7", 16),
       {word("ab", 3, true), skipNuls(1, 1), word("d"), noInteger(ScanResult::kNotANumber).at(2),
        restOfLineBlank(false), skipNuls(1, 2), word("x"), skipLine(true), skipNuls(1, 2),
        skipLine(true).at(3), integer(7)},
       TextEncoding::kUtf8,
       NulBytes::kDamage},
      {"where NULs are whitespace, there is never one to skip",
       std::string(1, '\0') + "a",
       {atNul(false), skipNuls(0), word("a")}},
      {"bytes above 0x7F are not whitespace",
       "a\xC2\xA0"
       "b\xC2\x85"
       "c",
       {word("a\xC2\xA0"
             "b\xC2\x85"
             "c")}},
      {"CR LF", "1\r\nab\r\n2\r\n", {integer(1), word("ab"), integer(2), noInteger(ScanResult::kEnd)}},
      {"empty input", "", {noInteger(ScanResult::kEnd), noWord(), skipSpace(false), skipLine(false)}},
      {"only whitespace", " \t\r\n\v\f\n ", {noWord(), noInteger(ScanResult::kEnd)}},
      {"word at the end of input", "abc", {word("abc", 4), noWord()}},
      {"ASCII word one byte too long",
       "abcd abc abcdefgh z",
       {cutWord("abc", 4), word("abc", 4), cutWord("abc", 4), word("z", 4)}},
      {"the cut-off rest is not the next word", "abcdef\nx", {cutWord("ab", 3), word("x").at(2)}},
      {"field of one byte", "abc 1", {cutWord("", 1), integer(1)}},
      {"name field",
       std::string(150, 'n') + " 7",
       {cutWord(std::string(99, 'n'), kNameCapacity), integer(7)}},
      {"largest field", std::string(300, 'w'), {cutWord(std::string(254, 'w'), 255), noWord()}},
      {"three-byte character at the limit",
       "中 a中 中文 a中b",
       {word("中", 4), cutWord("a", 4), cutWord("中", 4), cutWord("a中", 5)}},
      {"sex field of Chinese characters",
       "男男男男 男男男",
       {cutWord("男男男", kSexCapacity), word("男男男", kSexCapacity)}},
      {"four-byte character at the limit",
       kSmile + " " + kSmile + " a" + kSmile + " ab" + kSmile + " " + kSmile + "x " + kSmile + kSmile,
       {word(kSmile, 5), cutWord("", 4), cutWord("a", 5), cutWord("ab", 6), cutWord(kSmile, 5),
        cutWord(kSmile, 8)}},
      {"bytes that are not UTF-8 are cut singly",
       "\x80\x80\x80\x80\x80 a\x80\x80\x80\x80\x80",
       {cutWord("\x80\x80\x80", 4), cutWord("a\x80\x80\x80", 5)}},
      {"skipLine",
       "1 rest of line\n2\n\nlast",
       {integer(1).at(1), skipLine(true).at(2), integer(2).at(2), skipLine(true).at(3), skipLine(true).at(4),
        skipLine(false).at(4), noInteger(ScanResult::kEnd)}},
      {"skipLine over CR LF", "x junk\r\ny", {word("x"), skipLine(true).at(2), word("y")}},
      {"skipLine right after a number", "7\n8", {integer(7), skipLine(true), integer(8)}},
      {"line numbers",
       "a\n\nb\r\n\n  c\n\n\n5",
       {word("a").at(1), word("b").at(3), word("c").at(5), integer(5).at(8), noWord().at(8)}},
      {"skipSpace", "  \n\t x", {skipSpace(true).at(2), word("x"), skipSpace(false)}},
      {"restOfLineBlank",
       "1 2 \t\r\n3\n\n4 5",
       {integer(1), restOfLineBlank(false).at(1), integer(2), restOfLineBlank(true).at(1), integer(3).at(2),
        restOfLineBlank(true).at(2), integer(4).at(4), restOfLineBlank(false), integer(5),
        restOfLineBlank(true)}},
      // A line ends at an LF, a CR, or a CR LF, which is one line end however
      // its two bytes arrive.
      {"a lone CR ends a line",
       "a\rb\r\rc\n\rd",
       {word("a").at(1), word("b").at(2), word("c").at(4), word("d").at(6), noWord().at(6)}},
      {"CR LF is one line end, LF CR two",
       "1\r\n2\n\r3\r\r\n4",
       {integer(1).at(1), integer(2).at(2), integer(3).at(4), integer(4).at(6)}},
      {"skipLine at a lone CR",
       "x junk\ry\r\rz",
       {word("x"), skipLine(true).at(2), word("y").at(2), skipLine(true).at(3), skipLine(true).at(4),
        word("z").at(4)}},
      {"skipLine over CR LF, then a blank CR LF line",
       "a\r\n\r\nb",
       {word("a"), skipLine(true).at(2), skipLine(true).at(3), word("b").at(3)}},
      {"restOfLineBlank stops at a CR",
       "1 \r2 x\r\n3",
       {integer(1), restOfLineBlank(true).at(1), integer(2).at(2), restOfLineBlank(false), word("x"),
        restOfLineBlank(true).at(2), integer(3).at(3)}},
      {"skipByte takes its byte alone, no whitespace",
       "\x1A\x1A"
       "x \x1A",
       {skipCtrlZ(true), skipCtrlZ(true), skipCtrlZ(false), word("x"), skipCtrlZ(false), skipSpace(true),
        skipCtrlZ(true), skipSpace(false), skipCtrlZ(false)}},
      {"Ctrl+Z is part of a word",
       "a\x1A"
       "b \x1A",
       {word("a\x1A"
             "b"),
        word("\x1A")}},
      // GBK: a lead byte (0x81 to 0xFE) and its trail byte are one character.
      {"GBK word cut at a whole character",
       repeat(kGbkNan, 6) + " x" + repeat(kGbkNan, 6) + " " + repeat(kGbkNan, 5) + "x",
       {cutWord(repeat(kGbkNan, 5), kSexCapacity), cutWord(kX + repeat(kGbkNan, 5), kSexCapacity),
        word(repeat(kGbkNan, 5) + kX, kSexCapacity)},
       kGbk},
      {"GBK trail bytes that look like lead bytes or ASCII",
       "\xB0\xA1\xB0\xA1\xB0\xA1 \x81\x40\x81\x40\x81\x40 a\x81\x7B\x81\x7D",
       {cutWord("\xB0\xA1", 4), cutWord("\x81\x40", 4), cutWord("a\x81\x7B", 5)},
       kGbk},
      {"GBK name field",
       repeat(kGbkZhong, 50) + " 7",
       {cutWord(repeat(kGbkZhong, 49), kNameCapacity), integer(7)},
       kGbk},
      // GB18030: GBK's characters, and four-byte ones: lead, digit, lead, digit.
      {"GB18030 word cut at a whole four-byte character",
       "a" + repeat(kGb18030Smile, 3) + " " + repeat(kGb18030Ext, 2) + "ab " + kGbkNan + kGb18030Smile +
           kGbkNan + kGb18030Smile,
       {cutWord("a" + repeat(kGb18030Smile, 2), kSexCapacity),
        word(repeat(kGb18030Ext, 2) + "ab", kSexCapacity),
        cutWord(kGbkNan + kGb18030Smile + kGbkNan, kSexCapacity)},
       kGb18030},
      {"GB18030 name field",
       repeat(kGb18030Smile, 25) + " " + kX + repeat(kGb18030Smile, 24) + kGbkZhong + " xy" +
           repeat(kGb18030Smile, 24) + kGbkZhong + " 7",
       {cutWord(repeat(kGb18030Smile, 24), kNameCapacity),
        word(kX + repeat(kGb18030Smile, 24) + kGbkZhong, kNameCapacity),
        cutWord("xy" + repeat(kGb18030Smile, 24), kNameCapacity), integer(7)},
       kGb18030},
      {"the same four-byte characters cut as GBK, which a GB file of a GBK console holds too",
       repeat(kGb18030Smile, 3),
       {cutWord(repeat(kGb18030Smile, 2), kSexCapacity)},
       kGbk},
      {"the same bytes cut as UTF-8 count singly",
       repeat(kGbkNan, 6),
       {cutWord(repeat(kGbkNan, 5) + "\xC4", kSexCapacity)}},
  };
}

// Runs a case through a scanner of `bufferSize` bytes over a source that
// hands out `chunk` bytes at a time, so that tokens straddle refills.
void run(const Case& c, std::size_t bufferSize, std::size_t chunk) {
  // The same case runs in several layouts, so a failure must name the buffer and chunk as well as
  // the case.
  SCOPED_TRACE(testing::Message() << "case \"" << c.name << "\", buffer " << bufferSize << ", chunk "
                                  << chunk);
  // The source holds a view into c.input, so the case has to live until the run is over.
  StringSource source(c.input, chunk);
  TokenScanner scanner(source, c.encoding, bufferSize, c.nul);
  // Holds before anything has been read, for an empty input as well.
  EXPECT_EQ(scanner.line(), 1);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    // Lives for one pass of the loop, so a message names only the step that failed.
    SCOPED_TRACE(testing::Message() << "step " << i);
    switch (step.op) {
      case Op::kInt: {
        std::int32_t value = 0;
        const ScanResult result = scanner.readInt(value);
        EXPECT_STREQ(resultName(result), resultName(step.result));
        // After a wrong result the check above has already failed; comparing a value that was
        // perhaps not set would only add noise.
        if (result == ScanResult::kOk && step.result == ScanResult::kOk) {
          EXPECT_EQ(value, step.value);
        }
        break;
      }
      case Op::kWord: {
        // One byte more than the largest capacity in the table, 255, so that at least one filler
        // byte lies behind the field to be checked.
        char field[256];
        // The filler makes a write past the capacity visible; zeros could not be told from a
        // terminator written too far.
        std::memset(field, '#', sizeof field);
        // Starts as the opposite of what is expected, so a readWord that forgets to set the flag
        // on success fails the check.
        bool cut = !step.cut;
        const ScanResult result = scanner.readWord(field, step.capacity, cut);
        EXPECT_STREQ(resultName(result), resultName(step.result));
        if (result == ScanResult::kOk && step.result == ScanResult::kOk) {
          // The length comes from the terminator, so this also fails when readWord leaves it out:
          // the filler behind the word would then count as part of it.
          EXPECT_EQ(std::string_view(field, std::strlen(field)), step.word);
          EXPECT_EQ(cut, step.cut);
        }
        // Done whatever the result was, as a call that finds no word must not write past its field
        // either.
        EXPECT_TRUE(std::all_of(field + step.capacity, field + sizeof field, [](char b) { return b == '#'; }))
            << "written past the field";
        break;
      }
      case Op::kSkipLine:
        EXPECT_EQ(scanner.skipLine(), step.more);
        break;
      case Op::kSkipSpace:
        EXPECT_EQ(scanner.skipSpace(), step.more);
        break;
      case Op::kRestOfLineBlank:
        EXPECT_EQ(scanner.restOfLineBlank(), step.more);
        break;
      case Op::kSkipByte:
        // Ctrl+Z is the one byte the table tries, so a Step needs no field for it.
        EXPECT_EQ(scanner.skipByte(kCtrlZ), step.more);
        break;
      case Op::kAtNul:
        EXPECT_EQ(scanner.atNul(), step.more);
        break;
      case Op::kSkipNuls: {
        // No line has this number, so it shows below whether skipNuls touched the variable.
        long lastLine = -1;
        EXPECT_EQ(scanner.skipNuls(lastLine), step.nuls);
        // With no NUL taken the variable must keep its -1; otherwise it holds the line of the last
        // one.
        EXPECT_EQ(lastLine, step.nuls == 0 ? -1 : step.nulLine);
        break;
      }
    }
    if (step.line != 0) {
      EXPECT_EQ(scanner.line(), step.line);
    }
  }
}

TEST(TokenScannerTest, ReadsTokensByTheRulesOfPercentDAndPercentS) {
  // The largest size_t, so the chunk never limits a read of StringSource; only the buffer and the
  // rest of the text do.
  constexpr std::size_t kWhole = static_cast<std::size_t>(-1);
  constexpr std::size_t kBlock = std::size_t{64} * 1024;
  // The large block holds a case's input whole. Buffers of 1 to 3 bytes put refills inside
  // numbers, CR LF pairs and characters, and chunk 1 does it with a large buffer. In {3, 2} reads
  // and buffer do not line up, so a refill may bring less than was asked for.
  const struct {
    std::size_t bufferSize, chunk;
  } layouts[] = {{kBlock, kWhole}, {1, kWhole}, {2, kWhole}, {3, kWhole}, {kBlock, 1}, {3, 2}};
  for (const Case& c : cases()) {
    // A case must give the same answers in each layout: how the bytes arrive may not change what
    // is read.
    for (const auto& layout : layouts) run(c, layout.bufferSize, layout.chunk);
  }
}

// The next word `scanner` reads, of up to 15 bytes; "<end>" at the end.
std::string nextWord(TokenScanner& scanner) {
  char field[16];
  bool cut = false;
  // Drops the cut flag, so the callers' words must fit in 15 bytes. Results other than kOk come
  // out as "<end>", which is no word in their inputs.
  return scanner.readWord(field, sizeof field, cut) == ScanResult::kOk ? std::string(field) : "<end>";
}

// Going back to the start of the line works whenever the buffer holds the
// line, however the bytes arrived; when it cannot, reading goes on unchanged.
TEST(TokenScannerTest, RewindReadsTheCurrentLineAgain) {
  // The lines take 11, 9 and 2 bytes with their line ends, 22 in all, so the largest buffers tried
  // below hold the whole input.
  const std::string input = "first line\nbb cc dd\nee";
  const std::size_t longestLine = 9;  // "bb cc dd\n"
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{4}, input.size()}) {
    for (std::size_t bufferSize = 1; bufferSize <= 24; ++bufferSize) {
      SCOPED_TRACE(testing::Message() << "buffer " << bufferSize << ", chunk " << chunk);
      StringSource source(input, chunk);
      TokenScanner scanner(source, TextEncoding::kUtf8, bufferSize);
      auto next = [&scanner] { return nextWord(scanner); };
      ASSERT_EQ(next(), "first");
      ASSERT_EQ(next(), "line");
      ASSERT_EQ(next(), "bb");
      ASSERT_EQ(next(), "cc");
      const bool rewound = scanner.rewindToLineStart();
      // A buffer larger than the line must manage it. A smaller one may succeed or fail, but it
      // has to report which, since the words that follow depend on it.
      EXPECT_TRUE(rewound || bufferSize <= longestLine);
      EXPECT_EQ(scanner.line(), 2);
      if (rewound) {
        EXPECT_EQ(next(), "bb");
        EXPECT_EQ(next(), "cc");
      }
      // Both paths meet here: whether the line was read again or not, "dd" is next.
      EXPECT_EQ(next(), "dd");
      EXPECT_EQ(next(), "ee");
      EXPECT_EQ(scanner.line(), 3);
      // The last line has no line end, and the scanner has seen the end of the input; going back
      // must still work from there.
      const bool again = scanner.rewindToLineStart();  // at the end of the input
      EXPECT_TRUE(again || bufferSize <= longestLine);
      if (again) {
        EXPECT_EQ(next(), "ee");
      }
      EXPECT_EQ(next(), "<end>");
    }
  }
}

// A line that a reading reaches after `holdLaterLines` is kept from its
// start however long it is, so that it can be read again; the bytes that
// arrive later are read on as usual.
TEST(TokenScannerTest, HeldLinesAreReadAgainHoweverLong) {
  // At 102400 bytes one gap alone is larger than the largest buffer tried, 65536, so the held line
  // never fits into the size the scanner was given.
  const std::string gap(std::size_t{100} * 1024, ' ');
  // The first line ends with CR LF and the held one with a lone CR, so both kinds of line end are
  // met while lines are held.
  const std::string input = "one\r\ntwo" + gap + "three" + gap + "four\rfive";
  for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{7}, std::size_t{64} * 1024}) {
    for (const std::size_t chunk : {std::size_t{1000}, input.size()}) {
      SCOPED_TRACE(testing::Message() << "buffer " << bufferSize << ", chunk " << chunk);
      StringSource source(input, chunk);
      TokenScanner scanner(source, TextEncoding::kUtf8, bufferSize);
      auto next = [&scanner] { return nextWord(scanner); };
      ASSERT_EQ(next(), "one");
      scanner.holdLaterLines();
      ASSERT_EQ(next(), "two");
      ASSERT_EQ(next(), "three");
      ASSERT_EQ(next(), "four");
      // Unlike in the test above, failure is not allowed here: "two", both gaps, "three" and
      // "four" make 204812 bytes, and they must still be there.
      ASSERT_TRUE(scanner.rewindToLineStart());
      EXPECT_EQ(scanner.line(), 2);
      EXPECT_EQ(next(), "two");
      EXPECT_EQ(next(), "three");
      EXPECT_EQ(next(), "four");
      // The word behind the held line shows that reading passes from the kept bytes to new ones
      // without a gap.
      EXPECT_EQ(next(), "five");
      EXPECT_EQ(scanner.line(), 3);
      EXPECT_EQ(next(), "<end>");
    }
  }
}

// A large buffer, which holds whole tokens and lets the scanner take them
// at once, reads exactly what a one-byte buffer reads byte by byte: numbers
// of every length, signs, overflow, words that fit and words that are cut.
TEST(TokenScannerTest, LargeAndOneByteBuffersReadTheSame) {
  // Holds both 32-bit limits and a value just past the top, lone and doubled signs, digits joined
  // to letters, characters of several bytes, line ends, and a byte that is not UTF-8 followed by a
  // digit.
  const std::string_view pieces[] = {"0",          "7",           "-3",          "+12",      "123456789",
                                     "2147483647", "2147483648",  "-2147483648", "99999999", "-12345678",
                                     "1234567",    "00000000012", "-",           "+",        "--5",
                                     "abc",        "张三",        "x1",          "1x",       "长名字的学生",
                                     "\t",         "\n",          "\r\n",        "\x01",     "\xff\x39"};
  // A fixed start value gives the same input and the same calls in each run, so a failure can be
  // repeated by its step number.
  std::uint32_t state = 20240601;
  auto random = [&state](std::uint32_t bound) {
    // Unsigned arithmetic wraps by definition. The upper 16 bits are used because the low bits of
    // such a generator repeat after short periods.
    state = state * 1103515245U + 12345U;
    return (state >> 16) % bound;
  };
  std::string input;
  for (int i = 0; i < 5000; ++i) {
    input += pieces[random(std::size(pieces))];
    // A separator follows each piece, so two pieces never join into one token; about one in four
    // is a line end, which keeps the line numbers moving.
    input += random(4) == 0 ? "\n" : " ";
  }
  // Each scanner gets a source of its own, since a source remembers how far it has been read.
  StringSource largeSource(input, input.size());
  StringSource tinySource(input, input.size());
  TokenScanner large(largeSource, TextEncoding::kUtf8);
  TokenScanner tiny(tinySource, TextEncoding::kUtf8, 1);
  // Has no bound of its own: it stops when a read reports kEnd. A readInt may leave a word where
  // it is, but a later readWord takes it, so the end is reached.
  for (int step = 0;; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    // Drawn once for both scanners, so they are always asked for the same thing.
    if (random(2) == 0) {
      std::int32_t largeValue = 0;
      std::int32_t tinyValue = 0;
      const ScanResult result = large.readInt(largeValue);
      ASSERT_STREQ(resultName(result), resultName(tiny.readInt(tinyValue)));
      if (result == ScanResult::kOk) {
        ASSERT_EQ(largeValue, tinyValue);
      }
      // Leaving here is enough for both, because the line above has shown that the small one
      // reported the same result.
      if (result == ScanResult::kEnd) break;
    } else {
      // Gives 1 to 12, within the fields of 16 bytes. 1 leaves room for the terminator only, and
      // small values cut many of the pieces.
      const std::size_t capacity = 1 + random(12);
      char largeField[16];
      char tinyField[16];
      bool largeCut = false;
      bool tinyCut = false;
      const ScanResult result = large.readWord(largeField, capacity, largeCut);
      ASSERT_STREQ(resultName(result), resultName(tiny.readWord(tinyField, capacity, tinyCut)));
      if (result == ScanResult::kEnd) break;
      ASSERT_STREQ(largeField, tinyField);
      ASSERT_EQ(largeCut, tinyCut);
    }
    // Checked after each step, so a line end counted twice or missed shows up right where it
    // happens.
    ASSERT_EQ(large.line(), tiny.line());
  }
}

TEST(FitWordTest, KeepsTheLongestPrefixOfWholeCharacters) {
  const struct {
    std::string word;
    std::size_t capacity;
    // Bytes to keep, without the terminator. "a中文" in 7 bytes has room for 6: "a" and 中 make 4,
    // and 文 would make 7, so 4 stay. In GB18030 the bytes 81 39 81 41 form no four-byte character;
    // the first two count singly, 81 41 as a pair would end at 4, beyond the room of 3, so 2 stay.
    std::size_t keep;
    TextEncoding encoding = TextEncoding::kUtf8;
  } cases[] = {
      {"", 1, 0},
      {"abc", 4, 3},
      {"abcd", 4, 3},
      {"abcd", 1, 0},
      {"abcd", 0, 0},
      {"中", 4, 3},
      {"a中", 4, 1},
      {"中文", 4, 3},
      {"中文", 7, 6},
      {"a中文", 7, 4},
      {"é", 2, 0},
      {"aé", 3, 1},
      {kSmile, 5, 4},
      {kSmile, 4, 0},
      {"a" + kSmile, 5, 1},
      {kSmile + "x", 5, 4},
      {kSmile + kSmile, 8, 4},
      {"\x80\x80\x80\x80", 4, 3},
      {"a\x80\x80\x80\x80\x80", 5, 4},
      {std::string(99, 'n'), kNameCapacity, 99},
      {std::string(97, 'n') + "中", kNameCapacity, 97},
      {std::string(96, 'n') + "中x", kNameCapacity, 99},
      // GBK: a lead byte (0x81 to 0xFE) and its trail byte are one character,
      // even where the trail byte looks like a lead byte or like ASCII.
      {"", 1, 0, kGbk},
      {"abcd", 4, 3, kGbk},
      {kGbkZhong, 3, 2, kGbk},
      {kGbkZhong, 2, 0, kGbk},
      {"a" + kGbkZhong, 3, 1, kGbk},
      {kGbkZhong + kGbkZhong, 4, 2, kGbk},
      {kGbkZhong + kGbkZhong, 5, 4, kGbk},
      {"\xB0\xA1\xB0\xA1", 4, 2, kGbk},  // 0xA1 0xB0 would be a character too, one byte on
      {"\x81\x40\x81\x40", 4, 2, kGbk},  // a trail byte in the ASCII range
      {"a\x81\x40"
       "b",
       4, 3, kGbk},
      {"\x80\x80\x80\x80", 4, 3, kGbk},  // 0x80 and 0xFF are never lead bytes
      {"\xFF\xFF\xFF\xFF", 4, 3, kGbk},
      {std::string(98, 'n') + kGbkZhong, kNameCapacity, 98, kGbk},
      {std::string(97, 'n') + kGbkZhong, kNameCapacity, 99, kGbk},
      {repeat(kGbkZhong, 50), kNameCapacity, 98, kGbk},
      {repeat(kGbkNan, 6), kSexCapacity, 10, kGbk},
      // GB18030: two-byte characters as in GBK, four-byte ones (lead, digit,
      // lead, digit) whole, and bytes that do not form one singly.
      {kGbkZhong + kGbkZhong, 4, 2, kGb18030},
      {"\x81\x40\x81\x40", 4, 2, kGb18030},
      {kGb18030Smile, 5, 4, kGb18030},
      {kGb18030Smile, 4, 0, kGb18030},
      {"a" + kGb18030Smile, 5, 1, kGb18030},
      {kGb18030Smile + kGb18030Ext, 8, 4, kGb18030},
      {kGbkZhong + kGb18030Smile + "x", 7, 6, kGb18030},
      {kGbkZhong + kGb18030Smile, 6, 2, kGb18030},
      {"\x81\x39\x41\x39", 4, 3, kGb18030},  // a lead and a digit, but no lead after them
      {"\x81\x39\x81\x41", 4, 2, kGb18030},  // nor a digit last: the last lead takes its byte
      {"\x81\x39\x81", 3, 0, kGb18030},      // a four-byte character's end not held
      {"ab\x81\x39\x81", 4, 2, kGb18030},
      {std::string(95, 'n') + kGb18030Smile, kNameCapacity, 99, kGb18030},
      {std::string(96, 'n') + kGb18030Smile, kNameCapacity, 96, kGb18030},
      {std::string(97, 'n') + kGbkZhong + "x", kNameCapacity, 99, kGb18030},
      {std::string(98, 'n') + kGbkZhong, kNameCapacity, 98, kGb18030},
      {repeat(kGb18030Smile, 25), kNameCapacity, 96, kGb18030},
      {"x" + repeat(kGb18030Smile, 3), kSexCapacity, 9, kGb18030},
      {"xyz" + repeat(kGb18030Smile, 3), kSexCapacity, 11, kGb18030},
      {kGbkNan + repeat(kGb18030Smile, 3), kSexCapacity, 10, kGb18030},
  };
  for (const auto& c : cases) {
    // fitWord only returns a length and takes word and capacity as they are, so the message
    // repeats both to identify the row.
    EXPECT_EQ(fitWord(c.word, c.capacity, c.encoding), c.keep)
        << "\"" << c.word << "\" in " << c.capacity << " bytes";
  }
}

}  // namespace
