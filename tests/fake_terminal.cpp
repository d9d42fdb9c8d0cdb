#include "fake_terminal.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/terminal.h"

namespace {

InputFeed feed;
std::string chunk;          // the bytes the feed gave last
std::size_t chunkUsed = 0;  // how many of them the program has read
bool inputOver = false;
std::string output;
std::string errors;
bool keep = true;
bool terminal = false;
TextEncoding encoding = TextEncoding::kUtf8;

}  // namespace

void setFakeInput(InputFeed next) {
  feed = std::move(next);
  chunk.clear();
  chunkUsed = 0;
  inputOver = false;
}

void setFakeInput(std::string input) {
  setFakeInput([bytes = std::move(input), given = false]() mutable {
    if (given) return std::string();
    given = true;
    return std::move(bytes);
  });
}

std::string& fakeOutput() { return output; }

std::string& fakeErrors() { return errors; }

void keepFakeOutput(bool keepIt) { keep = keepIt; }

void setFakeConsole(bool isTerminal, TextEncoding consoleEncoding) {
  terminal = isTerminal;
  encoding = consoleEncoding;
}

bool outputIsTerminal() { return terminal; }

bool writeOutput(const char* data, std::size_t size) {
  if (keep) output.append(data, size);
  return true;
}

bool writeError(const char* data, std::size_t size) {
  if (keep) errors.append(data, size);
  return true;
}

std::size_t readInput(char* buffer, std::size_t capacity) {
  while (!inputOver && chunkUsed == chunk.size()) {
    chunk = feed ? feed() : std::string();
    chunkUsed = 0;
    inputOver = chunk.empty();
  }
  if (inputOver) return 0;
  const std::size_t n = std::min(capacity, chunk.size() - chunkUsed);
  std::memcpy(buffer, chunk.data() + chunkUsed, n);
  chunkUsed += n;
  return n;
}

void clearTerminal() { writeOutput("\033[H\033[2J", 7); }

TextEncoding detectConsoleEncoding() { return encoding; }

std::optional<std::string> convertFromUtf8(std::string_view text, TextEncoding to) {
  // The program's texts stay UTF-8 on a console of another encoding, as they
  // do when the system cannot convert them.
  if (to == TextEncoding::kUtf8) return std::string(text);
  return std::nullopt;
}
