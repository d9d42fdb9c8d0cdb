#include "console/console.h"

#include <array>
#include <optional>
#include <string>

#include "console/terminal.h"
#include "console/texts.h"
#include "records/byte_source.h"
#include "records/text_encoding.h"
#include "records/token_scanner.h"
#include "records/warnings.h"

namespace {

// Output waits here until the program is about to wait for input, to warn, or
// to end; a large listing thus goes out in large writes.
constexpr std::size_t kFlushAt = std::size_t{64} * 1024;
std::string pending;

void append(std::string_view bytes) {
  pending.append(bytes);
  if (pending.size() >= kFlushAt) flushOutput();
}

// Standard input, flushing the output before every wait for it.
class InputSource final : public ByteSource {
 public:
  std::size_t read(char* buffer, std::size_t capacity) override {
    flushOutput();
    return readInput(buffer, capacity);
  }
};

InputSource inputSource;
std::optional<TokenScanner> scannerInstance;  // made anew for each session
TokenScanner& scanner() {
  if (!scannerInstance) scannerInstance.emplace(inputSource, 4096);
  return *scannerInstance;
}
bool ended = false;

// The program's texts in the console's encoding, by number, and the encoding
// its words are shown in: the console's, or UTF-8 when the system could not
// convert them.
std::array<std::string, text::kCount> shown;
TextEncoding wordsEncoding = TextEncoding::kUtf8;

// The program's words as they are shown; as they are when the system cannot
// convert them.
std::string inConsoleEncoding(std::string_view words) {
  std::optional<std::string> converted = convertFromUtf8(words, wordsEncoding);
  return converted ? std::move(*converted) : std::string(words);
}

void warnOnStandardError(const Warning& warning) {
  flushOutput();
  std::string line = inConsoleEncoding(warning.before);
  line.append(warning.stored);
  line.append(inConsoleEncoding(warning.after));
  line.push_back('\n');
  writeError(line.data(), line.size());
}

// Fills `shown` with the texts in `encoding`. When any text cannot be
// converted, every text stays UTF-8, so that the screens never mix two
// encodings.
void convertTexts(TextEncoding encoding) {
  wordsEncoding = encoding;
  for (std::size_t id = 0; id < text::kCount; ++id) {
    std::optional<std::string> converted = convertFromUtf8(text::kUtf8[id], encoding);
    if (!converted) {
      wordsEncoding = TextEncoding::kUtf8;
      for (std::size_t each = 0; each < text::kCount; ++each) shown[each] = text::kUtf8[each];
      return;
    }
    shown[id] = std::move(*converted);
  }
}

}  // namespace

void initConsole() {
  pending.clear();
  pending.reserve(kFlushAt + 4096);
  scannerInstance.reset();
  ended = false;
  const TextEncoding encoding = detectConsoleEncoding();
  setStoredEncoding(encoding);
  convertTexts(encoding);
  setWarningSink(warnOnStandardError);
}

void clearScreen() {
  if (!outputIsTerminal()) return;
  flushOutput();
  clearTerminal();
}

std::string_view shownText(text::Id id) { return shown[id]; }

void printLine(text::Id id) {
  append(shown[id]);
  append("\n");
}

void printPrompt(text::Id id) { append(shown[id]); }

void print(const Prompt& prompt) {
  if (prompt.endsLine) {
    printLine(prompt.text);
  } else {
    printPrompt(prompt.text);
  }
}

void printBytes(std::string_view bytes) { append(bytes); }

void flushOutput() {
  if (pending.empty()) return;
  writeOutput(pending.data(), pending.size());
  pending.clear();
}

std::optional<std::int32_t> readInt(const Prompt& again) {
  while (!ended) {
    std::int32_t value = 0;
    switch (scanner().readInt(value)) {
      case ScanResult::kOk:
        return value;
      case ScanResult::kEnd:
        ended = true;
        break;
      case ScanResult::kNotANumber:
      case ScanResult::kOutOfRange:
        if (!scanner().skipLine()) {
          ended = true;  // nothing more will come: ask no more
          break;
        }
        printLine(text::kWantWholeNumber);
        print(again);
        break;
    }
  }
  return std::nullopt;
}

bool readWord(char* field, std::size_t capacity) {
  if (ended) return false;
  bool cut = false;
  if (scanner().readWord(field, capacity, cut) == ScanResult::kEnd) {
    ended = true;
    return false;
  }
  if (cut) {
    printPrompt(text::kWordCut);
    printBytes(field);
    printBytes("\n");
  }
  return true;
}

std::optional<std::int32_t> askInt(text::Id prompt) {
  const Prompt ask{prompt, false};
  print(ask);
  return readInt(ask);
}

bool askIntInto(text::Id prompt, std::int32_t& field) {
  const std::optional<std::int32_t> value = askInt(prompt);
  if (value) field = *value;
  return value.has_value();
}

bool askWord(text::Id prompt, char* field, std::size_t capacity) {
  printPrompt(prompt);
  return readWord(field, capacity);
}

bool inputEnded() { return ended; }
