#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/field_paths.h"
#include "tests/temp_folder.h"

namespace veltram {
namespace {

using testing::PathIn;
using testing::TempFolder;

void SetAttributes(const TempFolder& folder, std::string_view relative, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesA(PathIn(folder, relative).CStr(), attributes)) << relative;
}

// Every name that a search for `wildcard` in `folder` gives, in the order given.
std::vector<std::string> Search(const TempFolder& folder, std::string_view wildcard) {
  std::vector<std::string> names;
  Field found;
  for (Match match = FindFirstMatch(PathIn(folder, wildcard), found); match == Match::kFound;
       match = FindNextMatch(found)) {
    names.emplace_back(found.View());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileSystemTest, TheSearchGivesPlainFilesOnly) {
  TempFolder folder;
  for (std::string_view name :
       {"photo.jpg", "hidden.jpg", "system.jpg", "locked.jpg", "noext", "Upper.JPG", "notes.txt"}) {
    folder.WriteFile(name, "x");
  }
  folder.MakeDirectory("folder.jpg");
  SetAttributes(folder, "hidden.jpg", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(folder, "system.jpg", FILE_ATTRIBUTE_SYSTEM);
  SetAttributes(folder, "locked.jpg", FILE_ATTRIBUTE_READONLY);

  EXPECT_EQ(Search(folder, "*.*"), (std::vector<std::string>{"Upper.JPG", "locked.jpg", "noext",
                                                             "notes.txt", "photo.jpg"}));
  EXPECT_EQ(Search(folder, "*.jpg"),
            (std::vector<std::string>{"Upper.JPG", "locked.jpg", "photo.jpg"}));
  EXPECT_TRUE(Search(folder, "*.gif").empty());
  SetAttributes(folder, "locked.jpg", FILE_ATTRIBUTE_NORMAL);
}

TEST(FileSystemTest, FilesWrittenDuringTheSearchNeverComeBack) {
  TempFolder folder;
  folder.WriteFile("a.txt", "a");
  folder.WriteFile("b.txt", "b");
  Field found;
  std::vector<std::string> names;
  for (Match match = FindFirstMatch(PathIn(folder, "*.*"), found); match == Match::kFound;
       match = FindNextMatch(found)) {
    names.emplace_back(found.View());
    folder.WriteFile("copy of " + names.back(), "new");
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(FileSystemTest, ASearchThatCannotStartIsToldFromOneThatFindsNothing) {
  TempFolder folder;
  folder.WriteFile("photo.jpg", "x");
  folder.MakeDirectory("empty");
  struct {
    std::string_view mask;
    Match first;
  } const cases[] = {
      {"missing\\*.*", Match::kFailed},  // A folder that is gone.
      {"empty\\*.*", Match::kNone},      // A folder without a match.
      {"photo.jpg\\*.*", Match::kNone},  // A file given as the source.
      {"*.txt", Match::kNone},
  };
  for (const auto& c : cases) {
    Field found;
    found.Assign("unchanged");
    EXPECT_EQ(FindFirstMatch(PathIn(folder, c.mask), found), c.first) << c.mask;
    EXPECT_EQ(FindNextMatch(found), Match::kNone) << c.mask;
    EXPECT_EQ(found.View(), "unchanged") << c.mask;
  }
}

TEST(FileSystemTest, PathExistsForFilesAndDirectoriesHoweverWritten) {
  TempFolder folder;
  folder.WriteFile("photo.jpg", "x");
  folder.MakeDirectory("dir");
  SetAttributes(folder, "photo.jpg", FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(PathExists(PathIn(folder, "photo.jpg")));
  EXPECT_TRUE(PathExists(PathIn(folder, "PHOTO.JPG")));
  EXPECT_TRUE(PathExists(PathIn(folder, "dir")));
  EXPECT_TRUE(PathExists(PathIn(folder, "dir\\")));
  EXPECT_TRUE(PathExists(PathIn(folder, "")));
  EXPECT_FALSE(PathExists(PathIn(folder, "missing")));
  EXPECT_FALSE(PathExists(PathIn(folder, "*.jpg")));
  Field root;
  root.Assign("C:\\");
  EXPECT_TRUE(PathExists(root));
}

}  // namespace
}  // namespace veltram
