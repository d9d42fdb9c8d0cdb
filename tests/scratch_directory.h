// A fresh working directory for tests of code that uses "studentInfo.txt",
// with the record layer's warnings captured.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "records/warnings.h"

/// While it lives, the current directory is a new, empty one and warnings
/// are collected instead of printed.
class ScratchDirectory {
 public:
  /// Makes the directory, enters it and starts capturing warnings. `path()`
  /// is empty when no directory could be made.
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "gradebook-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    std::filesystem::current_path(path_);
    warnings().clear();
    oldSink_ = setWarningSink([](const Warning& warning) {
      warnings().push_back(std::string(warning.before) + std::string(warning.stored) +
                           std::string(warning.after));
    });
  }

  /// Goes back to the previous directory and warning sink, and removes the
  /// directory with everything in it (permissions a test took away included).
  ~ScratchDirectory() {
    if (path_.empty()) return;
    setWarningSink(oldSink_);
    std::filesystem::current_path(previous_);
    ::chmod(path_.c_str(), 0700);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  /// Returns the directory, or an empty path when it could not be made.
  const std::filesystem::path& path() const { return path_; }

  /// Returns the warnings given since the directory was made (tests may
  /// clear it).
  static std::vector<std::string>& warnings() {
    static std::vector<std::string> captured;
    return captured;
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
  WarningSink oldSink_ = nullptr;
};
