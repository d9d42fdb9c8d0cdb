#include "console/report_mode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/saved_records.h"
#include "console/text_width.h"
#include "console/texts.h"
#include "records/data_file_names.h"
#include "records/record_list.h"
#include "records/record_state.h"
#include "records/text_codec.h"

namespace {

// The widest a line may be: a console's usual width.
constexpr std::size_t kColumns = 80;
// Of several students who share the highest or the lowest score, how many
// are named.
constexpr long kNamedAtMost = 10;
// The longest bar, in blocks: two columns each where a Chinese console
// draws them wide, with room for a band's name and its count.
constexpr long kLongestBar = 28;

// A subject, or the total, as the report goes through them.
struct Subject {
  text::Id name;
  std::int32_t Node::*score;
  std::int32_t passLine;
};

// The three subjects and the total; the bands are drawn for the first three.
constexpr std::array<Subject, 4> kSubjects = {{
    {text::kSubjectChinese, &Node::chinese, 60},
    {text::kSubjectMath, &Node::math, 60},
    {text::kSubjectEnglish, &Node::english, 60},
    {text::kSubjectTotal, &Node::total, 180},
}};
constexpr std::size_t kScoredSubjects = 3;

// The bands of ten, and then the scores outside 0 to 100.
constexpr std::array<std::string_view, 5> kBandNames = {"0-59", "60-69", "70-79", "80-89", "90-100"};
constexpr std::size_t kOutOfRange = kBandNames.size();
using BandCounts = std::array<long, kBandNames.size() + 1>;

std::size_t bandOf(std::int32_t score) {
  if (score < 0 || score > 100) return kOutOfRange;
  if (score < 60) return 0;
  return std::min<std::size_t>(static_cast<std::size_t>(score - 60) / 10 + 1, kBandNames.size() - 1);
}

// What one subject's scores come to.
struct Figures {
  std::int64_t sum = 0;
  std::int32_t highest = 0;
  std::int32_t lowest = 0;
  long passed = 0;
  BandCounts bands = {};
};

Figures figuresOf(const Node* head, const Subject& subject) {
  Figures figures;
  figures.highest = head->next->*subject.score;
  figures.lowest = figures.highest;
  for (const Node* record = head->next; record != nullptr; record = record->next) {
    const std::int32_t score = record->*subject.score;
    figures.sum += score;
    figures.highest = std::max(figures.highest, score);
    figures.lowest = std::min(figures.lowest, score);
    if (score >= subject.passLine) ++figures.passed;
    ++figures.bands[bandOf(score)];
  }
  return figures;
}

// `sum` / `count` to one decimal, halves away from zero, without overflow.
std::string average(std::int64_t sum, long count) {
  const bool negative = sum < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(sum) : static_cast<std::uint64_t>(sum);
  const auto divisor = static_cast<std::uint64_t>(count);
  const std::uint64_t rest = magnitude % divisor;
  const std::uint64_t tenths = magnitude / divisor * 10 + (rest * 20 / divisor + 1) / 2;
  std::string text = negative && tenths > 0 ? "-" : "";
  return text + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string utf8(text::Id id) { return std::string(text::kUtf8[id]); }

// A stored word (a name), in UTF-8.
std::string storedInUtf8(const char* word) {
  return showWord(word, programRecordState().encoding, TextEncoding::kUtf8);
}

// `text` after spaces that make it `width` columns wide.
std::string padded(std::string_view text, std::size_t width) {
  const std::size_t shown = displayWidth(text);
  return std::string(width > shown ? width - shown : 0, ' ') + std::string(text);
}

// The report, in UTF-8, assembled a line at a time.
class Report {
 public:
  // Adds `line`, broken into lines of at most kColumns columns where it is
  // wider: at the last place in its second half that is after a "、" or
  // before a student's number in "（）", else between two characters; the
  // lines after the first begin with `indent` spaces.
  void add(std::string_view line, std::size_t indent = 4) {
    constexpr std::string_view kBeforeNumber = "（";
    const std::string_view separator = text::kUtf8[text::kReportSeparator];
    std::size_t room = kColumns;
    // No character takes more columns than it has bytes, so a line of no
    // more bytes than the room fits without being measured.
    while (line.size() > room && displayWidth(line) > room) {
      const std::size_t fits = bytesWithin(line, room);
      const std::string_view head = line.substr(0, fits);
      std::size_t cut = 0;
      if (const std::size_t at = head.rfind(separator); at != std::string_view::npos)
        cut = at + separator.size();
      if (const std::size_t at = head.rfind(kBeforeNumber); at != std::string_view::npos)
        cut = std::max(cut, at);
      if (cut <= fits / 2 || cut >= fits) cut = fits;
      text_.append(line.substr(0, cut));
      text_.push_back('\n');
      line.remove_prefix(cut);
      text_.append(indent, ' ');
      room = kColumns - indent;
    }
    text_.append(line);
    text_.push_back('\n');
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Who has `score` in `subject`: the first kNamedAtMost, in list order, by
// name and number, then how many when there are more.
std::string holdersOf(const Node* head, const Subject& subject, std::int32_t score) {
  std::string named;
  long count = 0;
  for (const Node* record = head->next; record != nullptr; record = record->next) {
    if (record->*subject.score != score) continue;
    if (++count > kNamedAtMost) continue;
    if (count > 1) named += text::kUtf8[text::kReportSeparator];
    named += fillText(text::kUtf8[text::kReportStudent],
                      {{"name", storedInUtf8(record->name)}, {"id", std::to_string(record->id)}});
  }
  if (count <= kNamedAtMost) return named;
  return fillText(text::kUtf8[text::kReportMoreStudents],
                  {{"students", named}, {"count", std::to_string(count)}});
}

void addSummary(Report& report, const Node* head, long count, const Subject& subject,
                const Figures& figures) {
  report.add(utf8(subject.name));
  report.add(fillText(text::kUtf8[text::kReportAverage], {{"average", average(figures.sum, count)}}));
  const std::string highest = std::to_string(figures.highest);
  const std::string lowest = std::to_string(figures.lowest);
  report.add(fillText(text::kUtf8[text::kReportHighest],
                      {{"score", highest}, {"students", holdersOf(head, subject, figures.highest)}}));
  report.add(fillText(text::kUtf8[text::kReportLowest],
                      {{"score", lowest}, {"students", holdersOf(head, subject, figures.lowest)}}));
  const text::Id passed = subject.score == &Node::total ? text::kReportTotalPassed : text::kReportPassed;
  report.add(fillText(text::kUtf8[passed], {{"line", std::to_string(subject.passLine)},
                                            {"count", std::to_string(figures.passed)}}));
}

// The bands of the three subjects, on one scale: a block for each student,
// or for each `unit` of them and one for what is left, so that the longest
// bar has kLongestBar blocks at most.
void addBands(Report& report, const std::array<Figures, kSubjects.size()>& figures, std::string_view block) {
  long most = 0;
  for (std::size_t s = 0; s < kScoredSubjects; ++s) {
    for (const long count : figures[s].bands) most = std::max(most, count);
  }
  const long unit = std::max(1L, (most + kLongestBar - 1) / kLongestBar);
  report.add(unit == 1 ? fillText(text::kUtf8[text::kReportBands], {{"block", block}})
                       : fillText(text::kUtf8[text::kReportBandsScaled],
                                  {{"block", block}, {"unit", std::to_string(unit)}}));
  // The bands' names, in a column as wide as the widest of any subject.
  bool anyOutOfRange = false;
  for (std::size_t s = 0; s < kScoredSubjects; ++s)
    anyOutOfRange = anyOutOfRange || figures[s].bands[kOutOfRange] > 0;
  std::size_t nameWidth = displayWidth(kBandNames.back());
  if (anyOutOfRange) nameWidth = std::max(nameWidth, displayWidth(text::kUtf8[text::kReportOutOfRange]));
  for (std::size_t s = 0; s < kScoredSubjects; ++s) {
    const BandCounts& bands = figures[s].bands;
    std::vector<std::string_view> names(kBandNames.begin(), kBandNames.end());
    if (bands[kOutOfRange] > 0) names.push_back(text::kUtf8[text::kReportOutOfRange]);
    report.add(utf8(kSubjects[s].name));
    for (std::size_t band = 0; band < names.size(); ++band) {
      std::string line = "  " + padded(names[band], nameWidth) + "  ";
      const long blocks = (bands[band] + unit - 1) / unit;
      for (long b = 0; b < blocks; ++b) line += block;
      if (blocks > 0) line += ' ';
      report.add(line + std::to_string(bands[band]));
    }
  }
}

// The decimal digits of `number`, with its sign.
struct Decimal {
  std::array<char, 12> digits{};
  std::size_t length = 0;
  explicit Decimal(std::int64_t number) {
    length = static_cast<std::size_t>(
        std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr - digits.data());
  }
  std::string_view text() const { return {digits.data(), length}; }
};

// Appends two spaces, then `ascii` after the spaces that make it `width`
// columns wide.
void appendColumn(std::string& line, std::string_view ascii, std::size_t width) {
  line.append(2 + (width > ascii.size() ? width - ascii.size() : 0), ' ');
  line.append(ascii);
}

// Every record by total, highest first, ties sharing the rank of the first
// of them and keeping the list's order.
void addRanking(Report& report, const Node* head) {
  std::vector<const Node*> ranked;
  for (const Node* record = head->next; record != nullptr; record = record->next) ranked.push_back(record);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Node* a, const Node* b) { return a->total > b->total; });
  const std::string_view rankName = text::kUtf8[text::kReportRank];
  const std::string_view totalName = text::kUtf8[text::kSubjectTotal];
  const std::string_view idName = text::kUtf8[text::kColumnId];
  std::size_t rankWidth =
      std::max(displayWidth(rankName), Decimal(static_cast<std::int64_t>(ranked.size())).length);
  std::size_t totalWidth = displayWidth(totalName);
  std::size_t idWidth = displayWidth(idName);
  for (const Node* record : ranked) {
    totalWidth = std::max(totalWidth, Decimal(record->total).length);
    idWidth = std::max(idWidth, Decimal(record->id).length);
  }
  const std::size_t nameAt = 2 + rankWidth + 2 + totalWidth + 2 + idWidth + 2;
  report.add(utf8(text::kReportRanking));
  report.add("  " + padded(rankName, rankWidth) + "  " + padded(totalName, totalWidth) + "  " +
             padded(idName, idWidth) + "  " + utf8(text::kFieldName));
  // Each line is the rank, the total and the number, all ASCII, then the
  // name, made in one buffer.
  std::string line;
  std::size_t rank = 0;
  for (std::size_t at = 0; at < ranked.size(); ++at) {
    const Node& record = *ranked[at];
    if (at == 0 || record.total != ranked[at - 1]->total) rank = at + 1;
    line.clear();
    appendColumn(line, Decimal(static_cast<std::int64_t>(rank)).text(), rankWidth);
    appendColumn(line, Decimal(record.total).text(), totalWidth);
    appendColumn(line, Decimal(record.id).text(), idWidth);
    line.append("  ");
    line.append(storedInUtf8(record.name));
    report.add(line, nameAt);
  }
}

}  // namespace

int reportSavedRecords(Terminal& terminal, Disk& disk) {
  if (!loadSavedRecords(disk)) {
    holdWindowUntilEnter();
    return 1;
  }
  Report report;
  long count = 0;
  for (const Node* record = List.next; record != nullptr; record = record->next) ++count;
  if (count == 0) {
    report.add(fillText(text::kUtf8[text::kReportNoRecords], {{"file", kDataFileName}}));
  } else {
    report.add(fillText(text::kUtf8[text::kReportTitle],
                        {{"file", kDataFileName}, {"count", std::to_string(count)}}));
    report.add("");
    std::array<Figures, kSubjects.size()> figures;
    for (std::size_t s = 0; s < kSubjects.size(); ++s) {
      figures[s] = figuresOf(&List, kSubjects[s]);
      addSummary(report, &List, count, kSubjects[s], figures[s]);
    }
    report.add("");
    addBands(report, figures, terminal.outputShowsBlocks() ? "█" : "#");
    report.add("");
    addRanking(report, &List);
  }
  printBytes(shownUtf8(report.text()));
  return endRun();
}
