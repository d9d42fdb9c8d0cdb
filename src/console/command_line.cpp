#include "console/command_line.h"

#include <string>

#include "console/console.h"
#include "console/text_fields.h"
#include "console/texts.h"

// The version is the project's own (CMakeLists.txt), given to this file alone.
#ifndef GRADEBOOK_VERSION
#error "GRADEBOOK_VERSION must be defined by the build"
#endif

CommandLine readCommandLine(std::span<const char* const> arguments) {
  CommandLine result;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    CommandLineRequest request = CommandLineRequest::kRefused;
    if (argument == "--help" || argument == "-h") request = CommandLineRequest::kHelp;
    if (argument == "--version") request = CommandLineRequest::kVersion;
    if (request == CommandLineRequest::kRefused || at > 0) return {CommandLineRequest::kRefused, argument};
    result.request = request;
  }
  return result;
}

int answerCommandLine(const CommandLine& commandLine) {
  switch (commandLine.request) {
    case CommandLineRequest::kHelp:
      printLine(text::kUsage);
      break;
    case CommandLineRequest::kVersion:
      printBytes(fillText(shownText(text::kVersion), {{"version", GRADEBOOK_VERSION}}));
      printBytes("\n");
      break;
    case CommandLineRequest::kRefused:
      printErrorLine(fillText(shownText(text::kUnknownArgument), {{"argument", commandLine.refused}}));
      printErrorLine(shownText(text::kUsage));
      return 2;
    case CommandLineRequest::kRun:
      break;
  }
  return endRun();
}
