// What the running program asks of its system beside the calls of a load or
// a save (`Disk`): where its own file is, the real path of a file, the folder
// it works in, the locks it holds for its life, and how the system spells
// paths. The entry point and the command line use it, and the claim on the
// data file; the tests' disks in memory have none of it.
// Every operation returns 0 on success or an errno-style code, as `Disk`'s.
#pragma once

#include <string>
#include <string_view>

#include "records/disk.h"
#include "records/path_parts.h"

/// The process's own calls, and the system's rules for file names.
class Process {
 public:
  virtual ~Process() = default;

  /// Sets `path` to the full path of the running program's own file, as the
  /// system names it, of any length. Returns 0 or a code.
  virtual int programFile(std::string& path) = 0;

  /// Sets `full` to the absolute path of the existing `path`, with ".", ".."
  /// and (POSIX) every symbolic link in it resolved. Returns 0 or a code
  /// (ENOENT when there is no such file or folder).
  virtual int realPath(const std::string& path, std::string& full) = 0;

  /// Makes the folder `path` the process's current folder, in which the
  /// data file's own relative name is then found. Returns 0 or a code.
  virtual int enterFolder(const std::string& path) = 0;

  /// Returns true when `a` and `b` are the same name of a file in one
  /// folder: byte for byte on POSIX systems, equal but for the case of
  /// letters on Windows.
  virtual bool sameFileName(std::string_view a, std::string_view b) const = 0;

  /// Takes a lock on the file `path`, created empty if need be, that only
  /// one process holds at a time and that the system gives up when the
  /// process ends, however it ends. It is held for the rest of the process.
  /// The lock file is never a link followed nor waited on; one that is a
  /// link or no plain file gives kErrorLockNotRegular.
  /// Returns 0; EWOULDBLOCK when another process holds it; or the code of
  /// why no lock can be had (a folder that takes no new file, a file system
  /// without locks).
  virtual int lockForLife(const std::string& path) = 0;

  /// Locks the plain file `path` itself, besides its lock file, so that a
  /// process that reaches the same file under another name (a hard link in
  /// another folder, a bind mount) and asks for this lock is refused. The
  /// lock is advisory: other programs still read and write the file. It
  /// follows the name: each `Disk::replace` onto `path` (the same string)
  /// moves it to the new file, and a file missing now gets it when a
  /// replace makes it. A later call takes the place of an earlier one.
  /// Returns 0; EWOULDBLOCK when another process holds it; or the code of
  /// why it cannot be had here (ENOENT until the file exists; ENOLCK,
  /// EINVAL or EOPNOTSUPP on a file system without such locks, and on
  /// Windows, which has none: there the lock file alone guards the file).
  virtual int lockFileItself(const std::string& path) = 0;

  /// Returns the characters that end each folder's name in a path: "/", or
  /// "\\/" on Windows.
  virtual std::string_view pathSeparators() const = 0;

  /// Splits `path` into the folder that holds it, as `enterFolder` takes
  /// it, and the name in that folder, as this system reads paths: after the
  /// last of `pathSeparators()` (`splitPath`); on Windows a path that names
  /// a drive and no folder ("Z:studentInfo.txt") is a name in that drive's
  /// current folder, the drive ("Z:") its folder (`splitDrivePath`). On
  /// POSIX systems "Z:" is part of the name.
  virtual PathParts pathParts(std::string_view path) const = 0;
};
