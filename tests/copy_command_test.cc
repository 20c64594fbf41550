#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "field_paths.h"
#include "platform/platform.h"
#include "temp_folder.h"

namespace veltram {
namespace {

using testing::PathIn;
using testing::TempFolder;

std::string AllBytes() {
  std::string bytes;
  for (int round = 0; round < 40; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

TEST(CopyCommandTest, CopiesEveryByteUnderTheGivenName) {
  // Names with characters that a shell or the command interpreter would read as more than a name.
#ifdef _WIN32
  const std::string_view names[] = {
      "plain.bin", "-n",       "my  photo.jpg",  "a&b^c(d)e;f,g=h+i'j.txt",
      "100%.txt",  "wow!.txt", "%UNDEFINED%.txt"};
#else
  const std::string_view names[] = {
      "plain.bin", "-n",         "--help", "my photo.jpg", "a;b&c|d$(e)`f`'g\"h*i?.txt",
      "new\nline", "back\\slash"};
#endif
  for (std::string_view name : names) {
    TempFolder root;
    root.WriteFile(std::string("src/") + std::string(name), AllBytes());
    root.MakeDirectory("dst");
    EXPECT_EQ(RunCopyCommand(PathIn(root, std::string("src/") + std::string(name)),
                             PathIn(root, std::string("dst/") + std::string(name))),
              CopyResult::kCopied)
        << name;
    std::map<std::string, std::string> tree = root.Tree();
    EXPECT_EQ(tree["dst/" + std::string(name)], AllBytes()) << name;
    EXPECT_EQ(tree.size(), 4u) << name;  // src, dst and the two files: nothing left behind.
  }
}

TEST(CopyCommandTest, NeverReplacesAnEntryThatHoldsTheName) {
  TempFolder root;
  root.WriteFile("src/photo.jpg", "new");
  root.WriteFile("dst/photo.jpg", "theirs");
  root.MakeDirectory("dst/folder.jpg");
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/photo.jpg"), PathIn(root, "dst/photo.jpg")),
            CopyResult::kFailed);
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/photo.jpg"), PathIn(root, "dst/folder.jpg")),
            CopyResult::kFailed);
  std::map<std::string, std::string> expected = {
      {"src", "<dir>"},
      {"src/photo.jpg", "new"},
      {"dst", "<dir>"},
      {"dst/photo.jpg", "theirs"},
      {"dst/folder.jpg", "<dir>"},
  };
  EXPECT_EQ(root.Tree(), expected);
}

TEST(CopyCommandTest, AReadOnlyFileWhoseNameIsTakenLeavesNothingBehind) {
  namespace fs = std::filesystem;
  TempFolder root;
  root.WriteFile("src/locked.jpg", "new");
  root.WriteFile("dst/locked.jpg", "theirs");
  fs::path locked = root.Path() / "src" / "locked.jpg";
  fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/locked.jpg"), PathIn(root, "dst/locked.jpg")),
            CopyResult::kFailed);
  fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
  std::map<std::string, std::string> expected = {
      {"src", "<dir>"},
      {"src/locked.jpg", "new"},
      {"dst", "<dir>"},
      {"dst/locked.jpg", "theirs"},
  };
  EXPECT_EQ(root.Tree(), expected);
}

TEST(CopyCommandTest, AFailedCopyLeavesNothingBehind) {
  TempFolder root;
  root.MakeDirectory("dst");
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/missing"), PathIn(root, "dst/missing")),
            CopyResult::kFailed);
  EXPECT_EQ(RunCopyCommand(PathIn(root, "dst/"), PathIn(root, "dst/copy")), CopyResult::kFailed);
  EXPECT_EQ(RunCopyCommand(PathIn(root, "dst"), PathIn(root, "gone/copy")), CopyResult::kFailed);
  std::map<std::string, std::string> expected = {{"dst", "<dir>"}};
  EXPECT_EQ(root.Tree(), expected);
}

}  // namespace
}  // namespace veltram
