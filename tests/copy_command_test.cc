#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "tests/harness/temp_folder.h"
#include "tests/harness/test_paths.h"

namespace veltram {
namespace {

namespace fs = std::filesystem;
using test::PathIn;
using test::TempFolder;
using Tree = std::map<std::string, std::string>;

// The entries of `folder` that the copy command's private directories make.
std::vector<std::string> PrivateDirectories(const fs::path& folder) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(".veltram-", 0) == 0) found.push_back(name);
  }
  return found;
}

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
                             PathIn(root, std::string("dst/") + std::string(name)))
                  .result,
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
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/photo.jpg"), PathIn(root, "dst/photo.jpg")).result,
            CopyResult::kFailed);
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/photo.jpg"), PathIn(root, "dst/folder.jpg")).result,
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
  TempFolder root;
  root.WriteFile("src/locked.jpg", "new");
  root.WriteFile("dst/locked.jpg", "theirs");
  fs::path locked = root.Path() / "src" / "locked.jpg";
  fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/locked.jpg"), PathIn(root, "dst/locked.jpg")).result,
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

// The copies of a run, as every real run makes them: between BeginCopyRun and EndCopyRun, into
// two destinations in turn, with a failure among them. Once the run has ended, nothing but the
// copies is left. On POSIX the copies into one destination share one private directory, open to
// the program's user alone, which stays while the run goes on.
TEST(CopyCommandTest, ARunLeavesNothingButItsCopies) {
  TempFolder root;
  root.WriteFile("src/a.txt", "a");
  root.WriteFile("src/b.txt", "bb");
  root.WriteFile("one/taken.txt", "theirs");
  root.MakeDirectory("two");
  BeginCopyRun();
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/a.txt"), PathIn(root, "one/a.txt")).result,
            CopyResult::kCopied);
  std::vector<std::string> shared = PrivateDirectories(root.Path() / "one");
#ifndef _WIN32
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(fs::status(root.Path() / "one" / shared[0]).permissions() & fs::perms::mask,
            fs::perms::owner_all);
#endif
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/b.txt"), PathIn(root, "one/b.txt")).result,
            CopyResult::kCopied);
  EXPECT_EQ(PrivateDirectories(root.Path() / "one"), shared);
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/a.txt"), PathIn(root, "one/taken.txt")).result,
            CopyResult::kFailed);
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/b.txt"), PathIn(root, "one/b0.txt")).result,
            CopyResult::kCopied);
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/a.txt"), PathIn(root, "two/a.txt")).result,
            CopyResult::kCopied);
  EXPECT_EQ(PrivateDirectories(root.Path() / "one"), std::vector<std::string>{});
#ifndef _WIN32
  EXPECT_EQ(PrivateDirectories(root.Path() / "two").size(), 1u);
#endif
  EndCopyRun();
  const Tree expected = {{"src", "<dir>"},           {"src/a.txt", "a"}, {"src/b.txt", "bb"},
                         {"one", "<dir>"},           {"one/a.txt", "a"}, {"one/b.txt", "bb"},
                         {"one/b0.txt", "bb"},       {"two", "<dir>"},   {"two/a.txt", "a"},
                         {"one/taken.txt", "theirs"}};
  EXPECT_EQ(root.Tree(), expected);
  EndCopyRun();  // A second end, as ExitProgram gives after a run, finds nothing to do.
  EXPECT_EQ(root.Tree(), expected);
}

TEST(CopyCommandTest, AFailedCopyLeavesNothingBehind) {
  TempFolder root;
  root.MakeDirectory("dst");
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/missing"), PathIn(root, "dst/missing")).result,
            CopyResult::kFailed);
  EXPECT_EQ(RunCopyCommand(PathIn(root, "dst/"), PathIn(root, "dst/copy")).result,
            CopyResult::kFailed);
  EXPECT_EQ(RunCopyCommand(PathIn(root, "dst"), PathIn(root, "gone/copy")).result,
            CopyResult::kFailed);
  std::map<std::string, std::string> expected = {{"dst", "<dir>"}};
  EXPECT_EQ(root.Tree(), expected);
}

#ifndef _WIN32
// Only a regular file is copied, whatever leads to it. Each source is tried alone and within a
// run.
TEST(CopyCommandTest, OnlyARegularFileIsCopied) {
  struct Source {
    std::string_view what;
    std::string_view link;  // The link's target, or empty for a plain entry.
    CopyResult result;
  };
  const Source sources[] = {
      {"a link to a regular file", "../data/file", CopyResult::kCopied},
      {"a directory", "", CopyResult::kFailed},
      {"a link to a directory", "../data", CopyResult::kFailed},
      {"a link that leads nowhere", "../data/missing", CopyResult::kFailed},
      {"a link to a device", "/dev/null", CopyResult::kFailed},
  };
  for (bool in_run : {false, true}) {
    for (const Source& source : sources) {
      SCOPED_TRACE(std::string(source.what) + (in_run ? " in a run" : ""));
      TempFolder root;
      root.WriteFile("data/file", "data");
      root.MakeDirectory("dst");
      if (source.link.empty()) {
        root.MakeDirectory("src/x");
      } else {
        fs::create_directories(root.Path() / "src");
        fs::create_symlink(source.link, root.Path() / "src/x");
      }
      if (in_run) BeginCopyRun();
      EXPECT_EQ(RunCopyCommand(PathIn(root, "src/x"), PathIn(root, "dst/x")).result, source.result);
      if (in_run) EndCopyRun();
      Tree tree = root.Tree();
      auto copy = tree.find("dst/x");
      EXPECT_EQ(copy == tree.end() ? "<none>" : copy->second,
                source.result == CopyResult::kCopied ? "data" : "<none>");
      EXPECT_EQ(PrivateDirectories(root.Path() / "dst"), std::vector<std::string>{});
    }
  }
}

// Another puts a directory of links in the place of the private directory while a run goes on:
// the next copy is still written into the directory that the run made, and lands in the
// destination as a plain file, while what the links lead to stays as it was.
TEST(CopyCommandTest, APrivateDirectorySwappedDuringARunTakesNoCopy) {
  TempFolder root;
  root.WriteFile("src/a.txt", "a");
  root.WriteFile("src/b.txt", "bb");
  root.WriteFile("victim/b.txt", "victim");
  root.MakeDirectory("dst");
  BeginCopyRun();
  ASSERT_EQ(RunCopyCommand(PathIn(root, "src/a.txt"), PathIn(root, "dst/a.txt")).result,
            CopyResult::kCopied);
  std::vector<std::string> made = PrivateDirectories(root.Path() / "dst");
  ASSERT_EQ(made.size(), 1u);
  fs::rename(root.Path() / "dst" / made[0], root.Path() / "dst/moved");
  fs::create_directory(root.Path() / "dst" / made[0]);
  fs::create_symlink(root.Path() / "victim/b.txt", root.Path() / "dst" / made[0] / "b.txt");
  EXPECT_EQ(RunCopyCommand(PathIn(root, "src/b.txt"), PathIn(root, "dst/b.txt")).result,
            CopyResult::kCopied);
  EndCopyRun();
  Tree tree = root.Tree();
  EXPECT_EQ(tree["victim/b.txt"], "victim");
  EXPECT_EQ(tree["dst/b.txt"], "bb");
  EXPECT_FALSE(fs::is_symlink(root.Path() / "dst/b.txt"));
  // The impostor is not the program's to remove; the directory made, moved away, is left empty.
  EXPECT_EQ(tree["dst/" + made[0] + "/b.txt"], "-> " + (root.Path() / "victim/b.txt").string());
  EXPECT_EQ(tree["dst/moved"], "<dir>");
  EXPECT_EQ(tree.size(), 11u);
}

// Without /proc, the copy command can't be given the descriptors by path: it works inside the
// private directory, and the copies are whole, in place and leave nothing, for an absolute
// source path and one relative to the working directory. Run in a child with a mount namespace
// of its own, where an empty /proc hides the real one.
TEST(CopyCommandTest, CopiesWithoutProc) {
  TempFolder root;
  root.WriteFile("src/a.txt", "a");
  root.WriteFile("src/b.txt", "bb");
  root.MakeDirectory("dst");
  constexpr int kNoNamespace = 77;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || chdir(root.Path().c_str()) != 0 ||
        access("/proc/self", F_OK) == 0) {
      _exit(kNoNamespace);
    }
    Field relative;
    relative.Assign("src/b.txt");
    BeginCopyRun();
    bool copied = RunCopyCommand(PathIn(root, "src/a.txt"), PathIn(root, "dst/a.txt")).result ==
                      CopyResult::kCopied &&
                  RunCopyCommand(relative, PathIn(root, "dst/b.txt")).result == CopyResult::kCopied;
    EndCopyRun();
    _exit(copied ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no mount namespace of its own";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(root.Tree(), (Tree{{"src", "<dir>"},
                               {"src/a.txt", "a"},
                               {"src/b.txt", "bb"},
                               {"dst", "<dir>"},
                               {"dst/a.txt", "a"},
                               {"dst/b.txt", "bb"}}));
}
#endif

}  // namespace
}  // namespace veltram
