// The POSIX file system over real folders: the source answer looked up through its links, the
// walk of subfolders one name at a time, and the listing of the destination held.

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "tests/harness/another_user.h"
#include "tests/harness/broken_listing.h"
#include "tests/harness/temp_folder.h"
#include "tests/harness/test_paths.h"

namespace veltram {
namespace {

namespace fs = std::filesystem;
using test::AsAnotherUser;
using test::PathIn;
using test::TempFolder;

// Makes each entry of `entries` below `folder`: a path ending in '/' a folder, "-> TARGET" a
// link, anything else a file holding that text.
void Make(const TempFolder& folder,
          const std::vector<std::pair<std::string, std::string>>& entries) {
  for (const auto& [path, content] : entries) {
    if (path.ends_with('/')) {
      folder.MakeDirectory(path);
    } else if (content.starts_with("-> ")) {
      fs::create_directories((folder.Path() / path).parent_path());
      fs::create_symlink(content.substr(3), folder.Path() / path);
    } else {
      folder.WriteFile(path, content);
    }
  }
}

TEST(LookUpPathTest, FollowsLinksAndSaysWhyAnEntryIsNotThere) {
  struct Case {
    std::string_view what;
    std::string_view path;
    bool exists;
    int error;
  };
  const Case cases[] = {
      {"a folder", "folder", true, 0},
      {"a file", "file", true, 0},
      {"a link to a folder", "to-folder", true, 0},
      {"a link that leads nowhere", "dangling", false, ENOENT},
      {"links that lead to each other", "loop", false, ELOOP},
      {"nothing", "missing", false, ENOENT},
      {"a path through a file", "file/inside", false, ENOTDIR},
  };
  TempFolder folder;
  Make(folder, {{"folder/", ""},
                {"file", "f"},
                {"to-folder", "-> folder"},
                {"dangling", "-> nowhere"},
                {"loop", "-> loop2"},
                {"loop2", "-> loop"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathStatus status = LookUpPath(PathIn(folder, c.path));
    EXPECT_EQ(status.exists, c.exists);
    if (!c.exists) {
      EXPECT_EQ(status.error, static_cast<SystemError>(c.error));
    }
  }
}

TEST(CompareNamesTest, OrdersByBytes) {
  EXPECT_LT(CompareNames("100CANON", "101CANON"), 0);
  EXPECT_LT(CompareNames("B", "a"), 0);         // Upper case before lower case.
  EXPECT_LT(CompareNames("z", "\xc3\xa9"), 0);  // A byte above 0x7f after every ASCII one.
  EXPECT_LT(CompareNames("IMG", "IMG_0001"), 0);
  EXPECT_EQ(CompareNames("same", "same"), 0);
  EXPECT_GT(CompareNames("b", "a"), 0);
}

// Every subfolder of `folder` (below `root`) that the walk gives, one name at a time as a walk
// asks for them, each after the one before; `last` is what the last step gave.
std::vector<std::string> Walk(const TempFolder& root, std::string_view folder, Match& last) {
  std::vector<std::string> names;
  Field path = PathIn(root, folder);
  std::string after;
  for (;;) {
    Field name;
    last = FindNextFolder(path, after, name);
    if (last != Match::kFound) break;
    names.emplace_back(name.View());
    after = name.View();
    if (names.size() > 100) break;  // A walk that never ends.
  }
  return names;
}

// The walk's order is the names' by bytes, whatever the order the folder lists them in; it
// passes over everything that is no folder itself, hidden folders, the program's private
// directory and the destination held, and it keeps no list between its steps.
TEST(FindNextFolderTest, GivesEachSubfolderOnceInTheOrderOfTheirNames) {
  struct Case {
    std::string_view what;
    std::vector<std::pair<std::string, std::string>> entries;  // Below "src/".
    std::string held;  // The destination held, below the test's folder; "" for one elsewhere.
    std::vector<std::string> walked;
  };
  std::vector<std::pair<std::string, std::string>> shuffled;
  std::vector<std::string> sorted;
  for (int i = 0; i < 40; ++i) {
    std::string name = std::to_string(100 + i) + "CANON";
    sorted.push_back(name);
    shuffled.push_back({"src/" + name + "/", ""});
  }
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  const Case cases[] = {
      {"the camera's folders, made in no order", shuffled, "", sorted},
      {"names by bytes",
       {{"src/b/", ""},
        {"src/\xc3\xa9t\xc3\xa9/", ""},
        {"src/a/", ""},
        {"src/B/", ""},
        {"src/Z/", ""},
        {"src/a b/", ""}},
       "",
       {"B", "Z", "a", "a b", "b", "\xc3\xa9t\xc3\xa9"}},
      {"files and links passed over",
       {{"src/real/", ""},
        {"src/file", "f"},
        {"src/link", "-> real"},
        {"src/outside", "-> ../other"},
        {"src/dangling", "-> nowhere"},
        {"other/", ""}},
       "",
       {"real"}},
      {"hidden folders and the private directory passed over",
       {{"src/.hidden/", ""}, {"src/.veltram-a1b2c3/", ""}, {"src/shown/", ""}},
       "",
       {"shown"}},
      {"the destination inside the source passed over",
       {{"src/backup/", ""}, {"src/photos/", ""}},
       "src/backup/",
       {"photos"}},
      {"no subfolders", {{"src/a.jpg", "a"}}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder root;
    root.MakeDirectory("src");
    root.MakeDirectory("elsewhere");
    Make(root, c.entries);
    ASSERT_TRUE(HoldDestination(PathIn(root, c.held.empty() ? "elsewhere/" : c.held)).exists);
    Match last = Match::kFound;
    EXPECT_EQ(Walk(root, "src", last), c.walked);
    EXPECT_EQ(last, Match::kNone);
  }
}

// Each step starts from the name that it is given, not from what the folder held at the step
// before: a name that is gone meanwhile, or never was, is as good a place to go on from.
TEST(FindNextFolderTest, GoesOnFromANameThatIsNotThere) {
  TempFolder root;
  Make(root, {{"src/a/", ""}, {"src/c/", ""}});
  Field name;
  ASSERT_EQ(FindNextFolder(PathIn(root, "src"), "b", name), Match::kFound);
  EXPECT_EQ(name.View(), "c");
  EXPECT_EQ(FindNextFolder(PathIn(root, "src"), "c", name), Match::kNone);
}

// A folder that can't be opened or read fails the step with the system's reason; a file holds
// no subfolders, as it holds no matches.
TEST(FindNextFolderTest, AFolderThatCannotBeReadFailsWithItsReason) {
  TempFolder root;
  Make(root, {{"src/sub/", ""}, {"file", "f"}});
  Field name;
  EXPECT_EQ(FindNextFolder(PathIn(root, "missing"), "", name), Match::kFailed);
  EXPECT_EQ(SearchFailure(), static_cast<SystemError>(ENOENT));
  EXPECT_EQ(FindNextFolder(PathIn(root, "file"), "", name), Match::kNone);

  // May be entered, not read.
  fs::permissions(root.Path() / "src",
                  fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  int walked = AsAnotherUser([&] {
    Field found;
    if (FindNextFolder(PathIn(root, "src"), "", found) != Match::kFailed) return 1;
    return SearchFailure() == static_cast<SystemError>(EACCES) ? 0 : 2;
  });
  fs::permissions(root.Path() / "src", fs::perms::owner_all);
  EXPECT_EQ(walked, 0);
}

// A listing that breaks after its first entries, as a disk that fails does: the step fails, never
// taken for the end of the subfolders.
TEST(FindNextFolderTest, AListingThatBreaksMidwayFails) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a file system in user space";
  TempFolder root;
  root.MakeDirectory("src");
  test::BrokenListing listing((root.Path() / "src").string(), {"a.txt", "b.txt"});
  if (!listing.Started()) GTEST_SKIP() << "no file system in user space can be mounted here";
  Field name;
  EXPECT_EQ(FindNextFolder(PathIn(root, "src"), "", name), Match::kFailed);
  EXPECT_EQ(SearchFailure(), static_cast<SystemError>(EIO));
}

// The destination's listing, each entry as "NAME: file of SIZE" or "NAME: other", sorted; `error`
// is what the listing gave.
std::vector<std::string> SortedListing(SystemError& error) {
  std::vector<DestinationEntry> entries;
  error = ListDestination(entries);
  std::vector<std::string> shown;
  for (const DestinationEntry& entry : entries) {
    shown.push_back(entry.name + (entry.regular_file ? ": file of " + std::to_string(entry.size)
                                                     : std::string(": other")));
  }
  std::sort(shown.begin(), shown.end());
  return shown;
}

// Every entry of the folder held, each a regular file (with its size) only as itself, never
// through a link; the program's private directory is none of its entries.
TEST(ListDestinationTest, ListsEveryEntryAsItselfButThePrivateDirectory) {
  TempFolder root;
  Make(root, {{"dst/photo.jpg", "photo"},
              {"dst/empty.jpg", ""},
              {"dst/.hidden", "h"},
              {"dst/folder.jpg/", ""},
              {"dst/link.jpg", "-> photo.jpg"},
              {"dst/dangling.jpg", "-> nowhere"},
              {"dst/.veltram-x1y2z3/", ""},
              {"dst/.veltram-x1y2z3/photo.jpg", "partial"}});
  ASSERT_EQ(mkfifo((root.Path() / "dst/pipe.jpg").c_str(), 0600), 0);
  ASSERT_TRUE(HoldDestination(PathIn(root, "dst/")).exists);
  SystemError error = 1;
  EXPECT_EQ(
      SortedListing(error),
      (std::vector<std::string>{".hidden: file of 1", "dangling.jpg: other", "empty.jpg: file of 0",
                                "folder.jpg: other", "link.jpg: other", "photo.jpg: file of 5",
                                "pipe.jpg: other"}));
  EXPECT_EQ(error, 0u);
}

// The folder listed is the one held, whatever its path leads to by now.
TEST(ListDestinationTest, ListsTheFolderHeldNotTheOneAtItsPath) {
  TempFolder root;
  Make(root, {{"dst/held.jpg", "held"}});
  ASSERT_TRUE(HoldDestination(PathIn(root, "dst/")).exists);
  fs::rename(root.Path() / "dst", root.Path() / "moved");
  Make(root, {{"other/in-place.jpg", "other"}, {"dst", "-> other"}});
  SystemError error = 1;
  EXPECT_EQ(SortedListing(error), (std::vector<std::string>{"held.jpg: file of 4"}));
  EXPECT_EQ(error, 0u);
}

// A folder that may be written to and entered but not read: the listing fails with the system's
// reason.
TEST(ListDestinationTest, AFolderThatCannotBeReadFailsWithItsReason) {
  TempFolder root;
  Make(root, {{"dst/a.jpg", "a"}});
  fs::permissions(root.Path() / "dst", fs::perms::owner_write | fs::perms::owner_exec |
                                           fs::perms::others_write | fs::perms::others_exec);
  int listed = AsAnotherUser([&] {
    if (!HoldDestination(PathIn(root, "dst/")).exists) return 1;
    std::vector<DestinationEntry> entries;
    SystemError error = ListDestination(entries);
    return error == static_cast<SystemError>(EACCES) && entries.empty() ? 0 : 2;
  });
  fs::permissions(root.Path() / "dst", fs::perms::owner_all);
  EXPECT_EQ(listed, 0);
}

// A listing that breaks midway fails with the system's reason and gives no entries, never a part
// of them.
TEST(ListDestinationTest, AListingThatBreaksMidwayGivesNoEntries) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a file system in user space";
  TempFolder root;
  TempFolder broken;
  broken.MakeDirectory("dst");
  test::BrokenListing listing((broken.Path() / "dst").string(), {"a.jpg", "b.jpg"});
  if (!listing.Started()) GTEST_SKIP() << "no file system in user space can be mounted here";
  ASSERT_TRUE(HoldDestination(PathIn(broken, "dst/")).exists);
  SystemError error = 0;
  EXPECT_EQ(SortedListing(error), std::vector<std::string>{});
  EXPECT_EQ(error, static_cast<SystemError>(EIO));
  // Let the file system go, so that it can be unmounted.
  ASSERT_TRUE(HoldDestination(PathIn(root, "")).exists);
}

}  // namespace
}  // namespace veltram
