/*
 * Splits a path at its last separator, which stays with the folder part; the other two functions
 * build on that split.
 */
#include "records/path_parts.h"

#include <string>
#include <string_view>

PathParts splitPath(std::string_view path, std::string_view separators) {
  const std::size_t end = path.find_last_of(separators);
  if (end == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, end + 1), path.substr(end + 1)};
}

PathParts splitDrivePath(std::string_view path, std::string_view separators) {
  const PathParts parts = splitPath(path, separators);
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // Reached with no separator found, "C:a.txt" gives "C:" and "a.txt".
  if (!parts.folder.empty() || path.size() < 2 || !isLetter(path[0]) || path[1] != ':') return parts;
  return {path.substr(0, 2), path.substr(2)};
}

std::string folderToOpen(std::string_view path, std::string_view separators) {
  const std::string_view folder = splitPath(path, separators).folder;
  if (folder.empty()) return ".";
  // Drops the trailing separator, "a/b/" becoming "a/b", but keeps a lone "/", which would
  // otherwise become empty.
  return std::string(folder.size() == 1 ? folder : folder.substr(0, folder.size() - 1));
}
