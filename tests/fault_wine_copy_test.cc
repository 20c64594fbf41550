// The Windows program's copy command under Wine: against another program that puts entries of
// its own where the copy is to be made, and in the order of its calls to the system. A watcher on
// the destination strikes the moment each private directory appears there, before the copy command
// starts: it puts a hard link to another file, or a link to another folder, under the name that the
// copy would be written to. Wine's cmd would write through either of them, onto a file that was
// never the copy's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/harness/e2e_runner.h"
#include "tests/harness/new_folders.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/temp_folder.h"
#include "tests/harness/test_paths.h"

namespace veltram::test {
namespace {

namespace fs = std::filesystem;

// The copy's name in a private directory.
constexpr const char* kCopyName = "c";

// Puts an entry at the copy's name in each private directory that appears in `folder`, as soon
// as it appears: for the first, third ... a hard link to `file`; for the others a link to
// `victim_folder`. Records, in the order in which the directories appeared, whether the entry
// could be put there before the program made its own.
class Planter {
 public:
  Planter(fs::path file, fs::path victim_folder)
      : file_(std::move(file)), victim_folder_(std::move(victim_folder)) {}
  ~Planter() { Stop(); }
  Planter(const Planter&) = delete;
  Planter& operator=(const Planter&) = delete;

  void Watch(const fs::path& folder) {
    ASSERT_TRUE(watcher_.Start(folder, [this](const fs::path& directory) {
      Plant(directory);
      return true;
    }));
  }

  void Stop() { watcher_.Stop(); }

  /// Whether the entry was put in the n-th private directory, before the program's own.
  std::vector<bool> Planted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return planted_;
  }

 private:
  void Plant(const fs::path& directory) {
    fs::path at = directory / kCopyName;
    std::lock_guard<std::mutex> lock(mutex_);
    bool hard = planted_.size() % 2 == 0;
    int made = hard ? link(file_.c_str(), at.c_str()) : symlink(victim_folder_.c_str(), at.c_str());
    planted_.push_back(made == 0);
  }

  fs::path file_;
  fs::path victim_folder_;
  std::mutex mutex_;
  std::vector<bool> planted_;
  // Last, so that its thread has ended before what it plants with goes.
  NewFolderWatcher watcher_;
};

// Every file of src copied into dst in `work`, without waiting for the key: the answers from a
// file of `streams`, the output and the errors to its files, to be read once the run ends.
Launch SrcToDst(const TempFolder& work, const StreamFiles& streams) {
  return {.command = {"--yes"},
          .directory = work.Path().string(),
          .input_file = streams.Input({"src", "dst", ""}),
          .output_file = streams.Output(),
          .error_file = streams.Errors()};
}

using FaultWineCopyTest = WineProgramTest;

// Whatever the watcher manages to put at the copy's name, nothing outside the private directory
// changes: an entry found there is refused, with the file's ERROR line and its reason, and the
// other files are copied as ever.
TEST_F(FaultWineCopyTest, AnEntryPutWhereTheCopyIsToBeMadeIsRefusedAndNothingElseChanges) {
  TempFolder work;
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"};
  for (const std::string& name : names) work.WriteFile("src/" + name, "mine " + name);
  work.MakeDirectory("dst");
  work.WriteFile("victim/file.txt", "theirs");
  for (const std::string& name : names) work.WriteFile("victim/" + name, "theirs");
  const std::map<std::string, std::string> before = work.Tree();

  Planter planter(work.Path() / "victim" / "file.txt", work.Path() / "victim");
  planter.Watch(work.Path() / "dst");
  StreamFiles streams;
  PtySession session;
  ASSERT_TRUE(session.Start(ForTarget(WineTarget(), SrcToDst(work, streams))));
  int status = session.Wait();
  planter.Stop();
  std::vector<bool> planted = planter.Planted();
  ASSERT_EQ(planted.size(), names.size()) << "one private directory for each copy";

  // The lines of the run, and each file copied or refused as the watcher struck or not.
  std::string output = ReadFile(streams.Output());
  std::string errors = ReadFile(streams.Errors());
  std::map<std::string, std::string> expected = before;
  bool any_planted = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string& name = names[i];
    std::string line = name + " >>> dst\\" + name + "  \r\n";
    std::string refused = "ERROR: " + name + " was not copied!\r\n";
    std::size_t at = output.find(line);
    ASSERT_NE(at, std::string::npos) << output;
    bool was_refused = output.compare(at + line.size(), refused.size(), refused) == 0;
    EXPECT_EQ(was_refused, planted[i]) << output << errors;
    if (planted[i]) {
      any_planted = true;
      EXPECT_NE(errors.find("veltram: " + name + ": can't copy it to dst\\" + name +
                            ": another program put an entry where the copy was to be made"),
                std::string::npos)
          << errors;
    } else {
      expected["dst/" + name] = "mine " + name;
    }
  }
  EXPECT_EQ(status, any_planted ? 2 : 0) << errors;

  // Every file outside the private directories is as expected, the victim's above all; a
  // private directory with an entry put in it stays, with just that entry, and is said to.
  std::map<std::string, std::string> tree = work.Tree();
  int left = 0;
  for (auto entry = tree.begin(); entry != tree.end();) {
    bool in_destination = entry->first.rfind("dst/", 0) == 0;
    if (in_destination && expected.count(entry->first) == 0) {
      std::string inside = entry->first.substr(4);
      bool private_directory = inside.find('/') == std::string::npos;
      if (private_directory) {
        ++left;
        EXPECT_NE(errors.find(inside + ": can't remove the program's private directory"),
                  std::string::npos)
            << errors;
      } else {
        EXPECT_EQ(inside.substr(inside.find('/') + 1), kCopyName) << entry->first;
      }
      entry = tree.erase(entry);
    } else {
      ++entry;
    }
  }
  EXPECT_EQ(tree, expected);
  EXPECT_EQ(left, static_cast<int>(std::count(planted.begin(), planted.end(), true)));
  if (!any_planted) {
    std::cout << "The watcher put no entry before the program made its own.\n";
  }
}

// Wine makes the system's calls for the program on the Unix side, where strace sees them: each
// copy is written out to the medium (fsync of the copy while it is still in its private
// directory) before it is moved to its name, so that a power cut never leaves a name holding a
// copy that isn't there.
TEST_F(FaultWineCopyTest, EachCopyIsWrittenOutToTheMediumBeforeItTakesItsName) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "no strace to watch calls";
  TempFolder work;
  const std::vector<std::string> names = {"a.txt", "b.txt"};
  for (const std::string& name : names) work.WriteFile("src/" + name, "mine " + name);
  work.MakeDirectory("dst");
  StreamFiles streams;
  TempFolder logs;
  const std::string log = (logs.Path() / "calls").string();
  Target traced = WineTarget([&log](Launch& launch) {
    std::vector<std::string> command = {
        "strace", "-f", "-qq", "-y",
        "-o",     log,  "-e",  "trace=fsync,fdatasync,rename,renameat,renameat2"};
    command.insert(command.end(), launch.command.begin(), launch.command.end());
    launch.command = std::move(command);
  });
  PtySession session;
  ASSERT_TRUE(session.Start(ForTarget(traced, SrcToDst(work, streams))));
  ASSERT_EQ(session.Wait(), 0) << ReadFile(streams.Errors());
  if (!fs::exists(log)) GTEST_SKIP() << "strace can't trace here";

  // "PID fsync(FD</path/of/its/file>) = 0": strace names the file by its path at the time of
  // the call, so a copy flushed before its move is named in its private directory. The moves
  // themselves are made by Wine's server, which may be another test's already.
  std::ifstream in(log);
  const std::string destination = (work.Path() / "dst").string() + "/";
  int in_private_directory = 0;
  for (std::string line; std::getline(in, line);) {
    std::size_t path = line.find(" fsync(");
    if (path == std::string::npos || line.find(">) = 0") == std::string::npos) continue;
    path = line.find('<', path);
    std::string file = line.substr(path + 1, line.find(">)", path) - path - 1);
    if (file.rfind(destination, 0) != 0) continue;
    std::string inside = file.substr(destination.size());
    bool in_private = inside.size() > 2 && inside.substr(inside.size() - 2) == "/c" &&
                      inside.find('/') == inside.size() - 2;
    EXPECT_TRUE(in_private) << "flushed only once under its name: " << line;
    if (in_private) ++in_private_directory;
  }
  EXPECT_EQ(in_private_directory, static_cast<int>(names.size())) << ReadFile(log);
  EXPECT_EQ(work.Tree()["dst/a.txt"], "mine a.txt");
  EXPECT_EQ(work.Tree()["dst/b.txt"], "mine b.txt");
}

// The destination folder swapped for another the moment the first copy's private directory
// appears, as the folder's owner could do from outside Wine: that copy and every later one gets
// its ERROR line with the reason, and no copy takes a name in either folder.
TEST_F(FaultWineCopyTest, ADestinationSwappedDuringTheRunTakesNoCopy) {
  TempFolder work;
  work.WriteFile("src/a.txt", "mine a");
  work.WriteFile("src/b.txt", "mine b");
  work.MakeDirectory("dst");
  NewFolderWatcher swapper;
  ASSERT_TRUE(swapper.Start(work.Path() / "dst", [&work](const fs::path&) {
    fs::rename(work.Path() / "dst", work.Path() / "moved");
    fs::create_directory(work.Path() / "dst");
    return false;
  }));
  StreamFiles streams;
  PtySession session;
  ASSERT_TRUE(session.Start(ForTarget(WineTarget(), SrcToDst(work, streams))));
  int status = session.Wait();
  swapper.Stop();
  std::string errors = ReadFile(streams.Errors());
  EXPECT_EQ(status, 2) << errors;
  std::string output = ReadFile(streams.Output());
  // The copy under way fails at its move; every later match is refused before any name is
  // sought for it, so it has its ERROR line alone.
  EXPECT_NE(output.find("a.txt >>> dst\\a.txt  \r\nERROR: a.txt was not copied!\r\n"
                        "ERROR: b.txt was not copied!\r\n"),
            std::string::npos)
      << output;
  for (std::string name : {"a.txt", "b.txt"}) {
    const std::string reason = ": the destination folder was moved or replaced\r\n";
    std::size_t line = errors.find("veltram: " + name + ": ");
    ASSERT_NE(line, std::string::npos) << errors;
    std::size_t end = errors.find('\n', line) + 1;
    ASSERT_GT(end, reason.size()) << errors;
    EXPECT_EQ(errors.substr(end - reason.size(), reason.size()), reason) << errors;
  }
  // Nothing in either folder but, in the one moved away, perhaps the private directory: Wine
  // removes an entry by the path it was opened by, which no longer leads there.
  std::map<std::string, std::string> tree = work.Tree();
  for (auto entry = tree.begin(); entry != tree.end();) {
    bool moved_away = entry->first.rfind("moved/", 0) == 0;
    if (moved_away) {
      std::string inside = entry->first.substr(6);
      EXPECT_TRUE(inside.size() <= 2 || inside.substr(inside.find('/') + 1) == "c") << inside;
      entry = tree.erase(entry);
    } else {
      ++entry;
    }
  }
  const std::map<std::string, std::string> expected = {{"src", "<dir>"},
                                                       {"src/a.txt", "mine a"},
                                                       {"src/b.txt", "mine b"},
                                                       {"dst", "<dir>"},
                                                       {"moved", "<dir>"}};
  EXPECT_EQ(tree, expected) << errors;
}

}  // namespace
}  // namespace veltram::test
