// Splitting paths into folder and name, with the separators of either
// system, and the folder to open that a path's folder part stands for.
#include "records/path_parts.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

TEST(PathPartsTest, SplitsAfterTheLastSeparatorAndKeepsIt) {
  const struct {
    std::string_view path;
    std::string_view separators;
    std::string_view folder;
    std::string_view name;
  } cases[] = {
      {"studentInfo.txt", "/", "", "studentInfo.txt"},
      {"a/b/studentInfo.txt", "/", "a/b/", "studentInfo.txt"},
      {"/studentInfo.txt", "/", "/", "studentInfo.txt"},
      {"a//b", "/", "a//", "b"},
      {"folder/", "/", "folder/", ""},
      {"a\\b", "/", "", "a\\b"},  // no separator on POSIX systems
      {"C:\\d\\f.txt", "\\/", "C:\\d\\", "f.txt"},
      {"d\\e/f", "\\/", "d\\e/", "f"},
      {"", "/", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts parts = splitPath(c.path, c.separators);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
  }
}

// As Windows reads a path: a drive with no folder after it names that
// drive's current folder; with a separator anywhere, the last one splits.
TEST(PathPartsTest, ADrivePathWithoutASeparatorIsANameInThatDrivesCurrentFolder) {
  const struct {
    std::string_view path;
    std::string_view folder;
    std::string_view name;
  } cases[] = {
      {"Z:studentInfo.txt", "Z:", "studentInfo.txt"},
      {"c:a.txt", "c:", "a.txt"},
      {"Z:", "Z:", ""},
      {"Z:.\\studentInfo.txt", "Z:.\\", "studentInfo.txt"},
      {"Z:a\\b:c", "Z:a\\", "b:c"},
      {"C:\\d\\f.txt", "C:\\d\\", "f.txt"},
      {"studentInfo.txt", "", "studentInfo.txt"},
      {"1:a", "", "1:a"},        // no drive letter
      {"ab:c", "", "ab:c"},      // a name with a colon in it (a stream)
      {"\xe5:a", "", "\xe5:a"},  // a byte of a UTF-8 letter is no drive
      {"Z", "", "Z"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts parts = splitDrivePath(c.path, "\\/");
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
  }
}

TEST(PathPartsTest, TheFolderToOpenIsTheFolderPartWithoutItsSeparatorOrDot) {
  const struct {
    std::string_view path;
    std::string folder;
  } cases[] = {
      {"studentInfo.txt", "."},
      {"a/studentInfo.txt", "a"},
      {"a/b/c", "a/b"},
      {"/studentInfo.txt", "/"},
      {"//x", "/"},
      {"a//b", "a/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(folderToOpen(c.path, "/"), c.folder);
  }
}

}  // namespace
