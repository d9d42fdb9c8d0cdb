// What the program's arguments ask for, and the answers to them. With no
// argument the program runs its menus; it knows two options besides.
#pragma once

#include <span>
#include <string_view>

/// What the arguments ask the program to do.
enum class CommandLineRequest {
  kRun,      ///< no argument: run the menus on the data file
  kHelp,     ///< `--help` or `-h` alone: print the usage
  kVersion,  ///< `--version` alone: print the version
  kRefused,  ///< anything else
};

/// What the arguments after the program's name ask for. For `kRefused`,
/// `refused` is the first argument that is not understood, or the first
/// one too many when each is understood alone.
struct CommandLine {
  CommandLineRequest request = CommandLineRequest::kRun;
  std::string_view refused;
};

/// Reads the arguments after the program's name (argv[1] onwards).
CommandLine readCommandLine(std::span<const char* const> arguments);

/// Answers a request other than `kRun` in the live console session, before
/// and without any file being touched: the usage or "gradebook <version>"
/// on standard output, or, for a refusal, one line naming the argument and
/// the usage on standard error. Returns the exit status: 0, 2 for a
/// refusal, 1 when standard output could not be written.
int answerCommandLine(const CommandLine& commandLine);
