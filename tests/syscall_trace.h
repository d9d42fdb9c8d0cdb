// The file-system calls of one run of the program, read from the output of
// `strace`, and the states a crash could have left the run's folder in.
//
// The calls become operations on a model of one folder: names that stand for
// files, and the bytes of each file. A crash state is the folder as the
// storage device may hold it after a crash at some point of the run:
// everything made durable by then (a file's data once that file is synced, a
// name once the folder is synced), and any choice of what was done since but
// not yet synced, as file systems that delay and reorder their writes may
// keep it (after "All File Systems Are Not Created Equal", Pillai et al.,
// OSDI 2014). A write that makes a file longer is taken in two parts, the
// new length and the bytes, so that a state can have the length without the
// bytes (the NUL bytes a power cut can leave). Whether a file's sync also
// makes its creation durable is the choice of a `CrashModel`.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

/// One operation on the folder, or a mark in the run.
struct FolderOp {
  enum class Kind {
    kCreate,      ///< `name` now stands for the new, empty file `file`
    kRename,      ///< `name` is gone and `target` stands for `file`, which it named
    kUnlink,      ///< `name`, which stood for `file`, is gone
    kLink,        ///< `target` also stands for `file`
    kWrite,       ///< `bytes` are written into `file` at `offset`
    kResize,      ///< `file` is made `size` bytes long (NUL bytes added, or cut)
    kSyncFile,    ///< everything done to `file` so far is durable
    kSyncFolder,  ///< every name made or removed so far is durable
    kOutput,      ///< the program wrote `bytes` on standard output
    kInput,       ///< the program read `bytes` from standard input
    kExternal,    ///< another program made `file` hold `bytes`, durably
  };
  Kind kind;
  std::string name{};
  std::string target{};
  int file = -1;
  std::size_t offset = 0;
  std::size_t size = 0;
  std::string bytes{};
  /// The line of the trace it came from, for messages.
  std::string source{};

  /// True for the operations on names.
  bool onNames() const {
    return kind == Kind::kCreate || kind == Kind::kRename || kind == Kind::kUnlink || kind == Kind::kLink;
  }
  /// True for the operations on a file's bytes or length.
  bool onData() const { return kind == Kind::kWrite || kind == Kind::kResize || kind == Kind::kExternal; }
};

/// The folder: the file each name stands for, and each file's bytes.
struct Folder {
  std::map<std::string, int> names{};
  std::map<int, std::string> files{};

  /// The bytes of the file `name` stands for; nothing when it names none.
  std::optional<std::string> bytesOf(const std::string& name) const;
};

/// Does `op` to `folder`, as the program saw it done. Syncs and marks
/// change nothing.
void applyTo(Folder& folder, const FolderOp& op);

/// One open of a file in the folder that succeeded: its name, and the
/// flags it was opened with (O_WRONLY, O_APPEND, ...).
struct FolderOpen {
  std::string name;
  long long flags = 0;
};

/// A run's operations on its folder.
struct FolderTrace {
  /// The folder before the run.
  Folder initial{};
  std::vector<FolderOp> ops{};
  /// Every open of a file in the folder, in order.
  std::vector<FolderOpen> opens{};

  /// The folder as the program saw it once the first `count` operations
  /// were done.
  Folder after(std::size_t count) const;
};

/// Returns the folder `directory` (its regular files only; two names of one
/// file stand for the same file) as it is now.
Folder folderAsItIs(const std::string& directory);

/// Reads the output of `strace -f -qq -X raw -xx -yy -s <large>` for a run in
/// the folder `directory` (an absolute path, as the kernel gives it), which
/// held `initial` when the run began, into the operations on that folder.
/// Other files, and standard error, are left out. Calls that failed did
/// nothing. Sets `error` and returns what it read so far when a line cannot
/// be read or a call does something the model cannot follow.
FolderTrace readStraceOutput(const std::string& text, const std::string& directory, const Folder& initial,
                             std::string& error);

/// Adds an operation of kind `kExternal`, another program writing `bytes`
/// into the file `name` stands for, just before the `readNumber`-th read
/// (from 1) of standard input that got bytes. Returns false when there is
/// no such read or no such file.
bool addExternalWrite(FolderTrace& trace, int readNumber, const std::string& name, const std::string& bytes);

/// One crash state: the folder as the storage device holds it.
struct CrashState {
  /// How many operations of the run were made before the crash.
  std::size_t point = 0;
  /// The folder as it would be found.
  Folder folder;
  /// Which operations not yet durable the state keeps, for messages.
  std::string kept{};
};

/// What `forEachCrashState` went through.
struct CrashCount {
  std::size_t points = 0;  ///< crash points
  std::size_t states = 0;  ///< distinct states handed over
};

/// What a file system keeps of what was not yet synced when the power went.
enum class CrashModel {
  /// Any part of it, except that a file's sync also keeps the name it was
  /// created under, as ext4, XFS and Btrfs do.
  kLinux,
  /// Any part of it: only a sync of the folder keeps a name, as POSIX alone
  /// promises.
  kPosix,
};

/// Calls `check` with every distinct crash state of `trace` under `model`,
/// at every point of the run (after each operation, and before the first).
/// At a point with at most `maxChoices` operations not yet durable, every
/// subset of them is tried; with more, each ordered prefix of them per file
/// and of the names'.
CrashCount forEachCrashState(const FolderTrace& trace, CrashModel model,
                             const std::function<void(const CrashState&)>& check,
                             std::size_t maxChoices = 10);
