#include "console/console.h"

#include <string>

#include "console/terminal.h"
#include "console/texts.h"
#include "records/byte_source.h"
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
TokenScanner& scanner() {
  static TokenScanner instance(inputSource, 4096);
  return instance;
}
bool ended = false;

void warnOnStandardError(std::string_view message) {
  flushOutput();
  std::string line(message);
  line.push_back('\n');
  writeError(line.data(), line.size());
}

}  // namespace

void initConsole() {
  pending.reserve(kFlushAt + 4096);
  setWarningSink(warnOnStandardError);
}

void clearScreen() {
  if (outputIsTerminal()) append(clearSequence());
}

void printLine(std::string_view text) {
  append(text);
  append("\n");
}

void printPrompt(std::string_view text) { append(text); }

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
    printLine("");
  }
  return true;
}

std::optional<std::int32_t> askInt(std::string_view prompt) {
  const Prompt ask{prompt, false};
  print(ask);
  return readInt(ask);
}

bool askIntInto(std::string_view prompt, std::int32_t& field) {
  const std::optional<std::int32_t> value = askInt(prompt);
  if (value) field = *value;
  return value.has_value();
}

bool askWord(std::string_view prompt, char* field, std::size_t capacity) {
  printPrompt(prompt);
  return readWord(field, capacity);
}

bool inputEnded() { return ended; }
