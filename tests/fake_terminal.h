// A terminal in memory, for running whole sessions of the menu loop inside
// a test or the fuzzer: standard input comes from a function, and what the
// program writes is kept.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

/// Gives the next bytes of standard input each time the program has read
/// all the earlier ones; an empty string ends the input.
using InputFeed = std::function<std::string()>;

/// A terminal whose input, output and console are in memory. Texts are
/// converted with the system's own converter, unless told otherwise.
class FakeTerminal final : public Terminal {
 public:
  /// A console that is a terminal (`isTerminal`) or a pipe, in `encoding`.
  explicit FakeTerminal(bool isTerminal = false, TextEncoding encoding = TextEncoding::kUtf8)
      : terminal_(isTerminal), encoding_(encoding) {}

  /// Makes `feed` the source of standard input, from the next read on.
  void setInput(InputFeed feed);
  /// Makes standard input the bytes `input`, then its end.
  void setInput(std::string input);

  /// Everything written to standard output (the caller may clear it).
  std::string& output() { return output_; }
  /// Everything written to standard error (the caller may clear it).
  std::string& errors() { return errors_; }
  /// When false, what is written is dropped instead of kept (the fuzzer's
  /// long sessions).
  void keepOutput(bool keep) { keep_ = keep; }
  /// When true, no text can be converted, as on a system without a
  /// converter for the console's encoding.
  void refuseConversion(bool refuse) { refuseConversion_ = refuse; }
  /// When set, the input runs out by an interruption with exit status
  /// `status` instead of by its end.
  void interruptAtEnd(std::optional<int> status) { interruptAtEnd_ = status; }
  /// When true, every write to standard output fails.
  void failOutput(bool fail) { failOutput_ = fail; }
  /// When false, the output cannot show a block character, as in the C
  /// locale (`outputShowsBlocks`); true until told.
  void showBlocks(bool show) { showsBlocks_ = show; }
  /// How many times the program asked the console to hold its last lines.
  int holds() const { return holds_; }

  /// The arguments as a POSIX system gives them; no help option of the
  /// system's own; Ctrl+D; texts of the system shown as they are.
  std::vector<std::string> arguments(int argc, const char* const* argv) override {
    return {argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)};
  }
  std::string_view systemHelpOption() override { return {}; }
  EndOfInputKeys endOfInputKeys() override { return EndOfInputKeys::kCtrlD; }
  std::string shownSystemText(std::string_view text) override { return std::string(text); }
  bool outputIsTerminal() override { return terminal_; }
  bool writeOutput(const char* data, std::size_t size) override;
  bool writeError(const char* data, std::size_t size) override;
  std::size_t readInput(char* buffer, std::size_t capacity) override;
  /// Writes the clearing sequence a POSIX terminal gets, so tests see it.
  void clearTerminal() override;
  void catchInterruptions() override {}
  std::optional<int> interruption() override { return interrupted_; }
  void holdConsole() override { ++holds_; }
  TextEncoding outputEncoding() override { return encoding_; }
  TextEncoding inputEncoding() override { return encoding_; }
  TextEncoding newFileEncoding() override { return encoding_; }
  bool outputShowsBlocks() override { return showsBlocks_; }
  std::optional<std::string> convertFromUtf8(std::string_view text, TextEncoding encoding) override;

 private:
  bool terminal_;
  TextEncoding encoding_;
  InputFeed feed_;
  std::string chunk_;          // the bytes the feed gave last
  std::size_t chunkUsed_ = 0;  // how many of them the program has read
  bool inputOver_ = false;
  std::string output_;
  std::string errors_;
  bool keep_ = true;
  bool refuseConversion_ = false;
  std::optional<int> interruptAtEnd_;
  std::optional<int> interrupted_;
  bool failOutput_ = false;
  int holds_ = 0;
  bool showsBlocks_ = true;
};
