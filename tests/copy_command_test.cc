#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "tests/harness/held_destination_copy.h"
#include "tests/harness/temp_folder.h"
#include "tests/harness/test_paths.h"

namespace veltram {
namespace {

namespace fs = std::filesystem;
using test::CopyIn;
using test::Hold;
using test::PathIn;
using test::TempFolder;
using Tree = std::map<std::string, std::string>;

// The path below `root` of the first private directory that the copy command keeps in its
// folder `folder` while a run goes on, or "" where there is none; any second one shows in the
// tree that it is put into.
std::string PrivateDirectoryIn(const TempFolder& root, const std::string& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(root.Path() / folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(".veltram-", 0) == 0) return folder + "/" + name;
  }
  return "";
}

// `tree` as a run shows it while it goes on: on POSIX with the run's one private directory
// `private_directory`, on Windows, where each copy clears its own away, as it is.
Tree WithPrivateDirectory(Tree tree, const std::string& private_directory) {
#ifndef _WIN32
  tree[private_directory.empty() ? "<no private directory>" : private_directory] = "<dir>";
#else
  (void)private_directory;
#endif
  return tree;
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
    // Under Wine, whose interpreter would expand '%' and '!' inside a path, such a name is
    // refused before the copy command: the interpreter's own tests show it.
    if (InterpreterWouldChange(name)) continue;
    TempFolder root;
    root.WriteFile(std::string("src/") + std::string(name), AllBytes());
    root.MakeDirectory("dst");
    Hold(root, "dst");
    CopyOutcome outcome = CopyIn(root, std::string("src/") + std::string(name), name);
    EXPECT_EQ(outcome.result, CopyResult::kCopied) << name;
#ifndef _WIN32
    EXPECT_EQ(outcome.bytes, AllBytes().size()) << name;
#endif
    const Tree expected = {{"src", "<dir>"},
                           {"src/" + std::string(name), AllBytes()},
                           {"dst", "<dir>"},
                           {"dst/" + std::string(name), AllBytes()}};
    EXPECT_EQ(root.Tree(), expected) << name;
  }
}

TEST(CopyCommandTest, NeverReplacesAnEntryThatHoldsTheName) {
  TempFolder root;
  root.WriteFile("src/photo.jpg", "new");
  root.WriteFile("dst/photo.jpg", "theirs");
  root.MakeDirectory("dst/folder.jpg");
  Hold(root, "dst");
  EXPECT_EQ(CopyIn(root, "src/photo.jpg", "photo.jpg").result, CopyResult::kFailed);
  EXPECT_EQ(CopyIn(root, "src/photo.jpg", "folder.jpg").result, CopyResult::kFailed);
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
  Hold(root, "dst");
  EXPECT_EQ(CopyIn(root, "src/locked.jpg", "locked.jpg").result, CopyResult::kFailed);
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
  Tree expected = {{"src", "<dir>"},           {"src/a.txt", "a"}, {"src/b.txt", "bb"},
                   {"one", "<dir>"},           {"one/a.txt", "a"}, {"two", "<dir>"},
                   {"one/taken.txt", "theirs"}};
  Hold(root, "one");
  BeginCopyRun();
  EXPECT_EQ(CopyIn(root, "src/a.txt", "a.txt").result, CopyResult::kCopied);
  const std::string shared = PrivateDirectoryIn(root, "one");
  EXPECT_EQ(root.Tree(), WithPrivateDirectory(expected, shared));
#ifndef _WIN32
  EXPECT_EQ(fs::status(root.Path() / shared).permissions() & fs::perms::mask, fs::perms::owner_all);
#endif
  EXPECT_EQ(CopyIn(root, "src/b.txt", "b.txt").result, CopyResult::kCopied);
  EXPECT_EQ(CopyIn(root, "src/a.txt", "taken.txt").result, CopyResult::kFailed);
  EXPECT_EQ(CopyIn(root, "src/b.txt", "b0.txt").result, CopyResult::kCopied);
  expected.insert({{"one/b.txt", "bb"}, {"one/b0.txt", "bb"}});
  // The same private directory all along.
  EXPECT_EQ(root.Tree(), WithPrivateDirectory(expected, shared));
  Hold(root, "two");
  EXPECT_EQ(CopyIn(root, "src/a.txt", "a.txt").result, CopyResult::kCopied);
  expected.insert({"two/a.txt", "a"});
  // The first destination's private directory is gone once the run copies elsewhere.
  EXPECT_EQ(root.Tree(), WithPrivateDirectory(expected, PrivateDirectoryIn(root, "two")));
  LeftBehind left = EndCopyRun();
  EXPECT_TRUE(left.Empty());
  EXPECT_EQ(left.unflushed, 0u);
  EXPECT_EQ(root.Tree(), expected);
  EndCopyRun();  // A second end, as ExitProgram gives after a run, finds nothing to do.
  EXPECT_EQ(root.Tree(), expected);
}

TEST(CopyCommandTest, AFailedCopyLeavesNothingBehind) {
  TempFolder root;
  root.MakeDirectory("dst");
  Hold(root, "dst");
  EXPECT_EQ(CopyIn(root, "src/missing", "missing").result, CopyResult::kFailed);
  EXPECT_EQ(CopyIn(root, "dst/", "copy").result, CopyResult::kFailed);
  EXPECT_EQ(CopyIn(root, "dst", "copy").result, CopyResult::kFailed);
  std::map<std::string, std::string> expected = {{"dst", "<dir>"}};
  EXPECT_EQ(root.Tree(), expected);
}

// Each failure says which step of the copy failed and why, and leaves the folders as they were.
TEST(CopyCommandTest, AFailureNamesTheStepThatFailedAndWhy) {
  struct Failure {
    std::string_view what;
    std::string_view source;
    std::string_view name;
    CopyStep step;
    CopyCheck check;
    int posix_error;  // The system's reason on POSIX, where the check is kSystemError.
  };
  const Failure failures[] = {
      {"a source that is not there", "src/missing", "missing", CopyStep::kOpenSource,
       CopyCheck::kSystemError, ENOENT},
      {"a source that is a folder", "dst", "copy", CopyStep::kOpenSource, CopyCheck::kNotPlainFile,
       0},
#ifndef _WIN32
      {"a name that is empty", "src/a.txt", "", CopyStep::kReachPaths, CopyCheck::kNotPlainFile, 0},
      {"a name that leads into a folder", "src/a.txt", "sub/a.txt", CopyStep::kReachPaths,
       CopyCheck::kNotPlainFile, 0},
      {"a name that leads out of the folder", "src/a.txt", "..", CopyStep::kReachPaths,
       CopyCheck::kNotPlainFile, 0},
#endif
      {"a name that another took", "src/a.txt", "taken.txt", CopyStep::kMoveToName,
       CopyCheck::kNameTaken, 0},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.what);
    TempFolder root;
    root.WriteFile("src/a.txt", "a");
    root.WriteFile("dst/taken.txt", "theirs");
    root.MakeDirectory("dst/sub");
    const Tree before = root.Tree();
    Hold(root, "dst");
    CopyOutcome outcome = CopyIn(root, failure.source, failure.name);
    EXPECT_EQ(outcome.result, CopyResult::kFailed);
    EXPECT_EQ(outcome.step, failure.step);
    EXPECT_EQ(outcome.check, failure.check);
#ifndef _WIN32
    EXPECT_EQ(outcome.error, static_cast<SystemError>(failure.posix_error));
#endif
    EXPECT_EQ(root.Tree(), before);
  }
}

// A copy keeps its file's modification time, on every system: a photo keeps its date.
TEST(CopyCommandTest, KeepsTheModificationTime) {
  TempFolder root;
  root.WriteFile("src/photo.jpg", "photo");
  root.MakeDirectory("dst");
  const fs::path source = root.Path() / "src/photo.jpg";
  const fs::file_time_type taken = fs::last_write_time(source) - std::chrono::hours(24 * 2000);
  fs::last_write_time(source, taken);
  Hold(root, "dst");
  CopyOutcome outcome = CopyIn(root, "src/photo.jpg", "photo.jpg");
  ASSERT_EQ(outcome.result, CopyResult::kCopied);
  EXPECT_TRUE(outcome.times_kept);
  EXPECT_EQ(fs::last_write_time(root.Path() / "dst/photo.jpg"), taken);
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
      Hold(root, "dst");
      if (in_run) BeginCopyRun();
      EXPECT_EQ(CopyIn(root, "src/x", "x").result, source.result);
      if (in_run) EndCopyRun();
      Tree expected = {{"data", "<dir>"},
                       {"data/file", "data"},
                       {"src", "<dir>"},
                       {"src/x", source.link.empty() ? "<dir>" : "-> " + std::string(source.link)},
                       {"dst", "<dir>"}};
      if (source.result == CopyResult::kCopied) expected["dst/x"] = "data";
      EXPECT_EQ(root.Tree(), expected);
    }
  }
}

// Another puts a directory of links in the place of the private directory while a run goes on:
// the next copy is written into a fresh private directory of the run's own, never through the
// impostor, and lands in the destination as a plain file, while what the links lead to stays as
// it was.
TEST(CopyCommandTest, APrivateDirectorySwappedDuringARunTakesNoCopy) {
  TempFolder root;
  root.WriteFile("src/a.txt", "a");
  root.WriteFile("src/b.txt", "bb");
  root.WriteFile("victim/b.txt", "victim");
  root.MakeDirectory("dst");
  Hold(root, "dst");
  BeginCopyRun();
  ASSERT_EQ(CopyIn(root, "src/a.txt", "a.txt").result, CopyResult::kCopied);
  const std::string made = PrivateDirectoryIn(root, "dst");
  ASSERT_NE(made, "");
  fs::rename(root.Path() / made, root.Path() / "dst/moved");
  fs::create_directory(root.Path() / made);
  fs::create_symlink(root.Path() / "victim/b.txt", root.Path() / made / "b.txt");
  EXPECT_EQ(CopyIn(root, "src/b.txt", "b.txt").result, CopyResult::kCopied);
  EndCopyRun();
  // The impostor is not the program's to remove; the directory made, moved away, is left empty.
  const Tree expected = {{"src", "<dir>"},
                         {"src/a.txt", "a"},
                         {"src/b.txt", "bb"},
                         {"victim", "<dir>"},
                         {"victim/b.txt", "victim"},
                         {"dst", "<dir>"},
                         {"dst/a.txt", "a"},
                         {"dst/b.txt", "bb"},
                         {"dst/moved", "<dir>"},
                         {made, "<dir>"},
                         {made + "/b.txt", "-> " + (root.Path() / "victim/b.txt").string()}};
  EXPECT_EQ(root.Tree(), expected);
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
    if (!HoldDestination(PathIn(root, "dst/")).exists) _exit(1);
    BeginCopyRun();
    bool copied = CopyIn(root, "src/a.txt", "a.txt").result == CopyResult::kCopied &&
                  RunCopyCommand(relative, "b.txt").result == CopyResult::kCopied;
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
// The destination's path is made to lead elsewhere after the run's first copy: to a folder that
// another user may not reach, or to one of another's. No later copy is made there or anywhere
// else; each fails at holding the destination, and what the run made in the destination held
// goes at its end.
TEST(CopyCommandTest, TheDestinationIsNeverOpenedByItsPathAgain) {
  struct Swap {
    std::string_view what;
    bool link;  // A link to the folder "victim", else a folder of the same name.
  };
  for (const Swap swap : {Swap{"a link to another folder", true}, Swap{"another folder", false}}) {
    SCOPED_TRACE(swap.what);
    TempFolder root;
    root.WriteFile("src/a.txt", "a");
    root.WriteFile("src/b.txt", "bb");
    root.WriteFile("victim/keep.txt", "victim");
    root.MakeDirectory("dst");
    Hold(root, "dst");
    BeginCopyRun();
    ASSERT_EQ(CopyIn(root, "src/a.txt", "a.txt").result, CopyResult::kCopied);
    fs::rename(root.Path() / "dst", root.Path() / "dst.moved");
    if (swap.link) {
      fs::create_directory_symlink(root.Path() / "victim", root.Path() / "dst");
    } else {
      root.MakeDirectory("dst");
    }
    for (int copy = 0; copy < 2; ++copy) {
      CopyOutcome outcome = CopyIn(root, "src/b.txt", "b.txt");
      EXPECT_EQ(outcome.result, CopyResult::kFailed);
      EXPECT_EQ(outcome.step, CopyStep::kHoldDestination);
      EXPECT_EQ(outcome.check, CopyCheck::kDestinationMoved);
    }
    EndCopyRun();
    Tree expected = {{"src", "<dir>"},
                     {"src/a.txt", "a"},
                     {"src/b.txt", "bb"},
                     {"victim", "<dir>"},
                     {"victim/keep.txt", "victim"},
                     {"dst.moved", "<dir>"},
                     {"dst.moved/a.txt", "a"}};
    expected["dst"] = swap.link ? "-> " + (root.Path() / "victim").string() : "<dir>";
    EXPECT_EQ(root.Tree(), expected);
  }
}

// The private directory is open to its owner for writing whatever the umask, so that cp can
// write into it where a plain cp into the destination could; the copies keep the modes that
// the umask gives them.
TEST(CopyCommandTest, ThePrivateDirectoryIsWritableByItsOwnerWhateverTheUmask) {
  for (mode_t mask : {0022, 0222, 0277}) {
    SCOPED_TRACE(mask);
    TempFolder root;
    root.WriteFile("src/a.txt", "a");
    root.MakeDirectory("dst");
    mode_t before = umask(mask);
    Hold(root, "dst");
    BeginCopyRun();
    bool copied = CopyIn(root, "src/a.txt", "a.txt").result == CopyResult::kCopied;
    const std::string made = PrivateDirectoryIn(root, "dst");
    fs::perms mode = made.empty() ? fs::perms::none
                                  : fs::status(root.Path() / made).permissions() & fs::perms::mask;
    EndCopyRun();
    umask(before);
    EXPECT_TRUE(copied);
    EXPECT_EQ(mode, fs::perms::owner_all);
    EXPECT_EQ(root.Tree(),
              (Tree{{"src", "<dir>"}, {"src/a.txt", "a"}, {"dst", "<dir>"}, {"dst/a.txt", "a"}}));
  }
}

// The lowest descriptor number that is free: the next that the process opens gets it.
int LowestFreeDescriptor() {
  int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(probe);
  return probe;
}

// The descriptor limit is met at each step that opens one: that step fails with the system's
// reason, and a private directory made before it is removed again all the same.
TEST(CopyCommandTest, TheDescriptorLimitFailsTheStepThatMeetsIt) {
  struct Limit {
    std::string_view what;
    int free;  // Descriptors that may still be opened.
    CopyStep step;
  };
  const Limit limits[] = {
      {"none for the private directory made", 0, CopyStep::kMakePrivateDirectory},
      {"none for the source", 1, CopyStep::kOpenSource},
      {"none to read the source by", 2, CopyStep::kOpenSource},
      {"none for the copy command's messages", 3, CopyStep::kRunCopyProgram},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.what);
    TempFolder root;
    root.WriteFile("src/a.txt", "a");
    root.MakeDirectory("dst");
    const Tree before = root.Tree();
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    Hold(root, "dst");
    low.rlim_cur = static_cast<rlim_t>(LowestFreeDescriptor() + limit.free);
    BeginCopyRun();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    CopyOutcome outcome = CopyIn(root, "src/a.txt", "a.txt");
    setrlimit(RLIMIT_NOFILE, &saved);
    EndCopyRun();
    EXPECT_EQ(outcome.result, CopyResult::kFailed);
    EXPECT_EQ(outcome.step, limit.step);
    EXPECT_EQ(outcome.check, CopyCheck::kSystemError);
    EXPECT_EQ(outcome.error, static_cast<SystemError>(EMFILE));
    EXPECT_EQ(root.Tree(), before);
  }
}
#endif

}  // namespace
}  // namespace veltram
