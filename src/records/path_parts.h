// Splitting a path into the folder that holds it and the name in that
// folder, by the separators the disk gives (`Process::pathSeparators`).
#pragma once

#include <string>
#include <string_view>

/// `path` cut after the last of `separators` in it.
struct PathParts {
  /// Up to and with that separator, so that a root stays a root; empty when
  /// `path` has no separator.
  std::string_view folder;
  /// The rest: the name in `folder`.
  std::string_view name;
};

/// Splits `path` after the last of `separators`. The parts point into
/// `path`.
PathParts splitPath(std::string_view path, std::string_view separators);

/// Splits `path` as Windows reads it: after the last of `separators`, or,
/// when it has none and begins with a drive, a letter and a colon
/// ("Z:studentInfo.txt", a name in the current folder of drive Z:), after
/// the colon, the drive alone being its folder. The parts point into `path`.
PathParts splitDrivePath(std::string_view path, std::string_view separators);

/// The folder that holds `path`, as a path of its own to open or list: the
/// folder part without the separator that ends it, or that one separator
/// alone for the root ("/"); "." when `path` has no folder.
std::string folderToOpen(std::string_view path, std::string_view separators);
