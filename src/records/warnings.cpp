#include "records/warnings.h"

#include <cstdio>

namespace {

void writeToStandardError(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
}

WarningSink currentSink = writeToStandardError;

}  // namespace

void warn(std::string_view message) { currentSink(message); }

WarningSink setWarningSink(WarningSink sink) {
  WarningSink old = currentSink;
  currentSink = sink;
  return old;
}
