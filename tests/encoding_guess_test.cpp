// The decision of a data file's encoding against a corpus of names: each
// name in a file of its own record, and in classes of 30, written in each
// encoding and loaded in each console, in this process over a disk in
// memory. The program's own files must all be decided right; for files from
// the other system the misread ones are counted, and each is a row below.
#include "records/encoding_guess.h"

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "memory_disk.h"
#include "name_corpus.h"
#include "records/data_file.h"
#include "records/record_state.h"
#include "records/text_codec.h"
#include "toolkit.h"

namespace {

constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
constexpr TextEncoding kGbk = TextEncoding::kGbk;
constexpr TextEncoding kGb18030 = TextEncoding::kGb18030;

const char* encodingName(TextEncoding encoding) {
  switch (encoding) {
    case kUtf8:
      return "UTF-8";
    case kGbk:
      return "GBK";
    case kGb18030:
      return "GB18030";
  }
  return "?";
}

// A record of the corpus, in UTF-8.
struct Student {
  std::string name;
  std::string sex;
};

// A file and the console it is loaded in.
struct Meeting {
  TextEncoding file;     // the encoding its words are in
  TextEncoding console;  // the console's
  TextEncoding preset;   // the one the console gives a new file: its own on Linux, GBK on Windows
  TextEncoding found;    // the encoding the file must be found to have
};

// The program's own files: each Linux console's new file, loaded in it
// again; and the Windows program's GBK file at its console, which it reads
// in UTF-16, so that words arrive in UTF-8 (or redirected at code page
// 65001).
const Meeting kOwnFiles[] = {{kUtf8, kUtf8, kUtf8, kUtf8},
                             {kGbk, kGbk, kGbk, kGbk},
                             {kGb18030, kGb18030, kGb18030, kGb18030},
                             {kGbk, kUtf8, kGbk, kGb18030}};
// Files from the other system: Windows' GBK file in a Linux UTF-8 locale;
// a UTF-8 file from Linux in a GBK or GB18030 console (Windows' at code
// page 936 or 54936 with its streams redirected, or Linux's in a GB
// locale), and at the Windows program's console.
const Meeting kOtherSystemsFiles[] = {{kGbk, kUtf8, kUtf8, kGb18030},
                                      {kUtf8, kGbk, kGbk, kUtf8},
                                      {kUtf8, kGb18030, kGb18030, kUtf8},
                                      {kUtf8, kUtf8, kGbk, kUtf8}};

// Loads files of records into the console of a `Meeting` and says whether
// each was decided right.
class Decider {
 public:
  explicit Decider(const Meeting& meeting) : meeting_(meeting) {}

  // The students in the file's encoding as data file lines, or nothing when
  // one of them cannot be typed in it.
  std::optional<std::vector<std::string>> lines(const std::vector<Student>& students) const {
    std::vector<std::string> made;
    int id = 1000;
    for (const Student& s : students) {
      const std::optional<std::string> name = typedIn(s.name, meeting_.file);
      const std::optional<std::string> sex = typedIn(s.sex, meeting_.file);
      if (!name || !sex) return std::nullopt;
      made.push_back(std::to_string(++id) + " " + *name + " " + *sex + " 90 85 77 252");
    }
    return made;
  }

  // True when the file of `lines` is found to be in its encoding, every
  // record as written, nothing said. Sets `even` when the file's words all
  // read both ways and weigh as much for each: the encoding set decided,
  // which differs between the systems.
  bool decidedRight(const std::vector<std::string>& lines, bool& even) {
    MemoryDisk disk;
    disk.setFile(kDataFileName, dataFileOf(lines));
    EventLog events;
    RecordState state{
        .encoding = meeting_.preset, .consoleEncoding = meeting_.console, .events = events.sink()};
    Node head{};
    const bool right = readFile(&head, disk, state) == 1 && state.encoding == meeting_.found &&
                       recordLines(head) == lines && events.empty();
    freeRecords(head);
    even = restsOnTheEncodingSet(lines);
    return right;
  }

 private:
  static bool restsOnTheEncodingSet(const std::vector<std::string>& lines) {
    ReadingScore score;
    for (const std::string& line : lines) {
      const std::size_t nameAt = line.find(' ') + 1;
      const std::size_t sexAt = line.find(' ', nameAt) + 1;
      const std::string_view name(line.data() + nameAt, sexAt - 1 - nameAt);
      const std::string_view sex(line.data() + sexAt, line.find(' ', sexAt) - sexAt);
      for (const auto& [word, field] : {std::pair{name, WordField::kName}, std::pair{sex, WordField::kSex}}) {
        const WordReadings readings = readingsOf(word);
        if (readings == WordReadings::kUtf8Only || readings == WordReadings::kGbOnly) return false;
        if (readings == WordReadings::kBoth) score += scoreWord(word, field);
      }
    }
    return score.utf8 == score.gb;
  }

  Meeting meeting_;
};

// Every record of the corpus: each name with each sex.
std::vector<Student> corpusStudents() {
  std::vector<Student> students;
  for (const std::string& name : corpusNames()) {
    for (const std::string& sex : corpusSexes()) students.push_back({name, sex});
  }
  return students;
}

// The corpus in classes of 30, each name once, shuffled by a fixed seed and
// each given a sex in turn.
std::vector<std::vector<Student>> corpusClasses() {
  std::vector<std::string> names = corpusNames();
  std::mt19937 random(2026);
  std::shuffle(names.begin(), names.end(), random);
  std::vector<std::vector<Student>> classes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i % 30 == 0) classes.emplace_back();
    classes.back().push_back({names[i], corpusSexes()[i % corpusSexes().size()]});
  }
  return classes;
}

// What loading the corpus in one meeting gave.
struct Tally {
  int files = 0;
  std::vector<std::string> misread;  // "name sex" of each single record misread, and each class
  int classesMisread = 0;
  int even = 0;  // files the encoding set decided
};

Tally decideCorpus(const Meeting& meeting) {
  Decider decider(meeting);
  Tally tally;
  for (const Student& s : corpusStudents()) {
    const std::optional<std::vector<std::string>> lines = decider.lines({s});
    if (!lines) continue;
    ++tally.files;
    bool even = false;
    if (!decider.decidedRight(*lines, even)) tally.misread.push_back(s.name + " " + s.sex);
    tally.even += even ? 1 : 0;
  }
  for (const std::vector<Student>& group : corpusClasses()) {
    // In a GBK console, a class of names it cannot type is left out.
    const std::optional<std::vector<std::string>> lines = decider.lines(group);
    if (!lines) continue;
    ++tally.files;
    bool even = false;
    if (!decider.decidedRight(*lines, even)) ++tally.classesMisread;
    tally.even += even ? 1 : 0;
  }
  std::cout << encodingName(meeting.file) << " file, " << encodingName(meeting.console) << " console, "
            << encodingName(meeting.preset) << " set: " << tally.files << " files, " << tally.misread.size()
            << " single records and " << tally.classesMisread << " classes misread, " << tally.even
            << " decided by the encoding set\n";
  return tally;
}

TEST(EncodingCorpus, MadeFromFacts) {
  EXPECT_EQ(commonSurnames().size(), 100u);
  EXPECT_EQ(commonHanzi().size(), 3755u);
  EXPECT_EQ(commonHanzi().front(), "啊");  // B0A1
  EXPECT_EQ(commonHanzi().back(), "座");   // D7F9
}

// The program's own files are all read back as they were written: none is
// misread, and none is left to the encoding set on even evidence, which
// differs between the systems.
TEST(EncodingCorpus, EveryOwnFileIsDecidedRight) {
  for (const Meeting& meeting : kOwnFiles) {
    SCOPED_TRACE(std::string(encodingName(meeting.file)) + " file, " + encodingName(meeting.console) +
                 " console");
    const Tally tally = decideCorpus(meeting);
    EXPECT_GT(tally.files, 20000);
    EXPECT_EQ(tally.misread, std::vector<std::string>{});
    EXPECT_EQ(tally.classesMisread, 0);
    EXPECT_EQ(tally.even, 0);
  }
}

// A file from the other system: its misread records are these, and no
// others. (None today: every name of the corpus, in each encoding, either
// cannot be read in the other or weighs for its own.)
TEST(EncodingCorpus, FilesFromTheOtherSystemMisreadOnlyAsListed) {
  const struct {
    Meeting meeting;
    std::vector<std::string> misread;  // "name sex", in corpus order
  } cases[] = {
      {kOtherSystemsFiles[0], {}},
      {kOtherSystemsFiles[1], {}},
      {kOtherSystemsFiles[2], {}},
      {kOtherSystemsFiles[3], {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(encodingName(c.meeting.file)) + " file, " + encodingName(c.meeting.console) +
                 " console, " + encodingName(c.meeting.preset) + " set");
    const Tally tally = decideCorpus(c.meeting);
    EXPECT_EQ(tally.misread, c.misread);
    EXPECT_EQ(tally.classesMisread, 0);
  }
}

}  // namespace
