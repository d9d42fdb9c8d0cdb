// The Chinese manual page as man shows it at every width from 50 to 120
// columns, as groff sets Chinese by default and as it sets it with its
// zh.tmac (which a Chinese locale may load, and which lets a line break
// between any two hanzi). Its Chinese text has no spaces: the page lets a
// line break only where its source marks the end of a word with \: (or at
// a space), so no line may end inside a word, nor with an opening bracket,
// nor start with a closing mark, and no line may be wider than the page. A
// file name, a path and a command (`gradebook\ \-\-help`, its space one
// that may not break) are each one word.
#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char* const kLocale = "zh_CN.UTF-8";

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

/// Whether `byte` begins a character in UTF-8 (is not a continuation byte).
bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U; }

/// The columns a terminal gives the UTF-8 text `line`: two for each wide
/// (CJK) character, one for any other.
int columns(std::string_view line) {
  int width = 0;
  for (std::size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    const std::size_t length = lead < 0x80U ? 1 : lead < 0xE0U ? 2 : lead < 0xF0U ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t k = 1; k < length && i + k < line.size(); ++k) {
      code = (code << 6U) | (static_cast<unsigned char>(line[i + k]) & 0x3FU);
    }
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6);
    width += wide ? 2 : 1;
    i += length;
  }
  return width;
}

/// Appends the words of `text`, a run of page text: the pieces between
/// spaces and \: marks, font changes and \c dropped, \- as a hyphen, and a
/// space that may not break (`\ `) kept in its word.
void addWords(std::string_view text, std::string& word, std::vector<std::string>& words) {
  const auto endWord = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      endWord();
    } else if (c == '\\' && i + 1 < text.size()) {
      const char escape = text[++i];
      if (escape == ':') {
        endWord();
      } else if (escape == ' ') {
        word += ' ';
      } else if (escape == '-') {
        word += '-';
      } else if (escape == 'f' && i + 1 < text.size()) {
        ++i;  // \fB, \fI, \fR: a font change, no text
      } else if (escape != 'c' && escape != '&') {
        word += '\\';
        word += escape;
      }
    } else if (c != '"') {
      word += c;
    }
  }
}

/// The words of the page's source, as its spaces and \: marks divide them.
/// A line ending in \c runs on into the next; any other line ends a word.
/// The arguments of the font macros that alternate fonts (.BR and the like)
/// run together, as groff sets them.
std::vector<std::string> sourceWords(std::string_view source) {
  std::vector<std::string> words;
  std::string word;
  for (const std::string& line : splitLines(source)) {
    std::string_view text = line;
    if (text.starts_with(".\\\"")) continue;
    if (text.starts_with('.')) {
      const std::size_t space = text.find(' ');
      const std::string_view macro = text.substr(0, space);
      const std::string_view arguments = space == std::string_view::npos ? "" : text.substr(space + 1);
      if (macro == ".B" || macro == ".I" || macro == ".SH") {
        addWords(arguments, word, words);
      } else if (macro.size() == 3 && std::string_view("BIR").find(macro[1]) != std::string_view::npos) {
        // .BR "gradebook \-\-help" 。 runs its arguments together.
        std::string joined;
        bool quoted = false;
        for (const char c : arguments) {
          if (c == '"') {
            quoted = !quoted;
          } else if (c != ' ' || quoted) {
            joined += c;
          }
        }
        addWords(joined, word, words);
      }
      if (!text.ends_with("\\c") && !word.empty()) {
        words.push_back(word);
        word.clear();
      }
      continue;
    }
    addWords(text, word, words);
    if (!text.ends_with("\\c") && !word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

/// The page as man shows it at `width` columns, with groff's zh.tmac
/// loaded when `chineseBreaks`, or nothing when man fails.
std::optional<std::string> render(int width, bool chineseBreaks) {
  const std::string command = "MANWIDTH=" + std::to_string(width) + " LANG=" + kLocale +
                              " LC_ALL=" + kLocale + (chineseBreaks ? " MANROFFOPT=-mzh" : "") +
                              " MAN_KEEP_FORMATTING= man -l '" GRADEBOOK_MAN_PAGE "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

bool haveMan() { return std::system("command -v man > /dev/null 2>&1") == 0; }

bool haveChineseMacros() { return std::system("groff -mzh -Tutf8 < /dev/null > /dev/null 2>&1") == 0; }

bool haveLocale() {
  const locale_t chinese = newlocale(LC_ALL_MASK, kLocale, static_cast<locale_t>(nullptr));
  if (chinese == static_cast<locale_t>(nullptr)) return false;
  freelocale(chinese);
  return true;
}

class ChineseManPage : public testing::Test {
 protected:
  void SetUp() override {
    if (!haveMan()) GTEST_SKIP() << "no man here (Debian: man-db, groff-base)";
    if (!haveLocale()) GTEST_SKIP() << "no " << kLocale << " locale here";
  }
};

/// The line `line` with the spaces it starts with left off.
std::string_view unindented(std::string_view line) {
  line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
  return line;
}

/// Whether `text` ends (or, `atStart`, starts) where a word of the page
/// ends: at its end, at a space, or with the word `neighbour`.
bool wordEdge(std::string_view text, const std::string* neighbour, bool atStart) {
  if (text.empty()) return true;
  if (atStart) return text.front() == ' ' || (neighbour != nullptr && text.starts_with(*neighbour));
  return text.back() == ' ' || (neighbour != nullptr && text.ends_with(*neighbour));
}

class ChineseManPageBreaks : public ChineseManPage, public testing::WithParamInterface<bool> {};

TEST_P(ChineseManPageBreaks, BreaksLinesOnlyBetweenWordsAndWithinTheWidth) {
  const bool chineseBreaks = GetParam();
  if (chineseBreaks && !haveChineseMacros()) GTEST_SKIP() << "this groff has no zh.tmac";
  const std::vector<std::string> words = sourceWords(readFile(GRADEBOOK_MAN_SOURCE));
  ASSERT_GT(words.size(), 100U) << "the source's words were not found";
  for (const char* word : {"使用说明.md.gz", "gradebook --help", "studentInfo.txt.changed-YYYYMMDD-HHMMSS"}) {
    EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << "not one word: " << word;
  }
  int faults = 0;
  for (int width = 50; width <= 120 && faults < 20; ++width) {
    const std::optional<std::string> page = render(width, chineseBreaks);
    ASSERT_TRUE(page.has_value()) << "man failed at width " << width;
    const std::vector<std::string> lines = splitLines(*page);
    ASSERT_GT(lines.size(), 40U) << *page;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      if (columns(line) > width) {
        ADD_FAILURE() << "width " << width << ": a line of " << columns(line) << " columns:\n" << line;
        ++faults;
      }
      if (line.ends_with("（") || line.ends_with("“")) {
        ADD_FAILURE() << "width " << width << ": a line ends with an opening bracket:\n" << line;
        ++faults;
      }
      const std::size_t indent = line.find_first_not_of(' ');
      for (const std::string_view closing : {"，", "。", "、", "：", "；", "）", "”"}) {
        if (indent != std::string::npos && std::string_view(line).substr(indent).starts_with(closing)) {
          ADD_FAILURE() << "width " << width << ": a line starts with " << closing << ":\n" << line;
          ++faults;
        }
      }
      if (n + 1 == lines.size()) continue;
      const std::string_view before = unindented(line);
      const std::string_view after = unindented(lines[n + 1]);
      if (before.empty() || after.empty()) continue;
      for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string& word = words[w];
        for (std::size_t cut = 1; cut < word.size(); ++cut) {
          if (!startsCharacter(word[cut]) || word[cut] == ' ') continue;
          // A cut at a space of the word drops that space.
          std::string_view head = std::string_view(word).substr(0, cut);
          if (head.ends_with(' ')) head.remove_suffix(1);
          const std::string_view tail = std::string_view(word).substr(cut);
          if (head.empty() || !before.ends_with(head) || !after.starts_with(tail)) continue;
          // The same characters may end one word and begin the next one
          // elsewhere: this is the word only if its neighbours fit too.
          const std::string_view left = before.substr(0, before.size() - head.size());
          const std::string_view right = after.substr(tail.size());
          if (wordEdge(left, w > 0 ? &words[w - 1] : nullptr, false) &&
              wordEdge(right, w + 1 < words.size() ? &words[w + 1] : nullptr, true)) {
            ADD_FAILURE() << "width " << width << ": the word " << word << " is broken after " << head
                          << ":\n"
                          << line << "\n"
                          << lines[n + 1];
            ++faults;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Groff, ChineseManPageBreaks, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithZhTmac") : std::string("Default");
                         });

}  // namespace
