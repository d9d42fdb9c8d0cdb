/*
 * Routes warnings through one function pointer, called without a null check, so an installed sink
 * must not be null.
 */
#include "records/warnings.h"

#include <cstdio>

namespace {

void writeToStandardError(const Warning& warning) {
  // Each part is written by its length, since a string_view need not end in NUL.
  for (std::string_view part : {warning.before, warning.stored, warning.after}) {
    std::fwrite(part.data(), 1, part.size(), stderr);
  }
  std::fputc('\n', stderr);
}

WarningSink currentSink = writeToStandardError;

}  // namespace

void warn(std::string_view message) { currentSink(Warning{message, {}, {}}); }

void warn(const Warning& warning) { currentSink(warning); }

WarningSink setWarningSink(WarningSink sink) {
  WarningSink old = currentSink;
  currentSink = sink;
  return old;
}
