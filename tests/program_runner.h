// Runs the built gradebook program for the end-to-end tests: in a fresh
// temporary directory, with given bytes on standard input, collecting what it
// writes and what it leaves in the directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// A fresh, uniquely named directory under the system's temporary directory,
/// removed with everything in it when the object goes.
class TempDirectory {
 public:
  /// Creates the directory. `path()` is empty when that failed.
  TempDirectory();
  /// Removes the directory and everything in it.
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  /// The directory's absolute path; empty when it could not be created.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// How to run the program.
struct RunOptions {
  /// The bytes of "studentInfo.txt" before the run; none: no such file.
  std::optional<std::string> dataFile{};
  /// The bytes fed to standard input, which is closed after them.
  std::string input{};
  /// When set, the initial data file gets these permission bits.
  std::optional<unsigned> dataFileMode{};
  /// When true, "studentInfo.txt" is an empty directory instead of a file.
  bool dataFileIsDirectory = false;
  /// When set, the program may write files of at most this many bytes
  /// (RLIMIT_FSIZE); a write past it fails with EFBIG (SIGXFSZ is ignored).
  std::optional<unsigned long> fileSizeLimit{};
  /// When true, the program may not write to its directory: the directory
  /// is made read-only, and a test run as root runs the program as the
  /// unprivileged user 65534, whom that binds.
  bool directoryReadOnly = false;
};

/// What a run gave.
struct RunResult {
  /// Empty when the run went as planned; otherwise what went wrong (no
  /// directory, no process, or no end within the time allowed).
  std::string failure;
  /// The exit status; -1 when the program did not end by exiting.
  int exitStatus = -1;
  /// The signal that ended the program, 0 when none did.
  int signal = 0;
  /// Everything written to standard output.
  std::string out;
  /// Everything written to standard error.
  std::string err;
  /// The bytes of "studentInfo.txt" afterwards; none when it is missing or
  /// not a regular file.
  std::optional<std::string> dataFile;
  /// The permission bits of "studentInfo.txt" afterwards, when it exists.
  std::optional<unsigned> dataFileMode;
  /// The bytes of "studentInfo.txt.bak" afterwards; none when it is missing.
  std::optional<std::string> backupFile;
  /// The names of everything left in the directory, sorted.
  std::vector<std::string> entries;
};

/// Runs the program (the path `GRADEBOOK_EXE`) as `options` say, in a fresh
/// temporary directory as its working directory, with standard input,
/// output and error on pipes. Kills it when it has not ended within 20
/// seconds and says so in `failure`. Removes the directory afterwards.
/// When the environment variable GRADEBOOK_TEST_VALGRIND names valgrind,
/// the program runs under its memcheck, which makes the run end with status
/// 99 (and its report on standard error) on any invalid access or leak.
RunResult runProgram(const RunOptions& options);
