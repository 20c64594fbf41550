// The Windows program under Wine, under the faults that Wine can show: a name taken by another
// process between the program's test and its copy, destinations that are the source, a
// destination crowded with numbered names, names that the system's paths change, and
// destinations at the system's path limit. Wine's copy command can't be replaced for a test, so
// a watcher on the destination strikes when the program makes its private directory there for
// a copy: the copy command has not started yet, and it takes far longer to start than the
// watcher to act.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/e2e_runner.h"
#include "tests/harness/temp_folder.h"
#include "tests/harness/test_paths.h"

namespace veltram::test {
namespace {

namespace fs = std::filesystem;

// Runs `fault` in the folder once the program has made its first private directory in the
// destination folder `destination` (a path below the working directory): the first directory
// that appears there.
class PrivateDirectoryWatcher {
 public:
  PrivateDirectoryWatcher(std::string destination, std::function<void(const fs::path&)> fault)
      : destination_(std::move(destination)), fault_(std::move(fault)) {}
  ~PrivateDirectoryWatcher() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  PrivateDirectoryWatcher(const PrivateDirectoryWatcher&) = delete;
  PrivateDirectoryWatcher& operator=(const PrivateDirectoryWatcher&) = delete;

  /// Starts watching below `work`, the program's working directory.
  void Watch(const fs::path& work) {
    int watcher = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    fs::path folder = work / destination_;
    if (watcher < 0 || inotify_add_watch(watcher, folder.c_str(), IN_CREATE | IN_ONLYDIR) < 0) {
      return;
    }
    thread_ = std::thread([this, watcher, work] {
      alignas(inotify_event) char events[4096];
      while (!stop_) {
        struct pollfd ready = {watcher, POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0) continue;
        ssize_t count = read(watcher, events, sizeof events);
        for (ssize_t at = 0; at < count;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          if (event->len > 0 && (event->mask & IN_ISDIR) != 0) {
            fault_(work);
            stop_ = true;
            break;
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
      close(watcher);
    });
  }

 private:
  std::string destination_;
  std::function<void(const fs::path&)> fault_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// A folder mounted read-only onto itself while the object lives: not even root can write there.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(fs::path folder) : folder_(std::move(folder)) {
    mounted_ = mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (mounted_ &&
        mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      umount2(folder_.c_str(), MNT_DETACH);
      mounted_ = false;
    }
  }
  ~ReadOnlyMount() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

  bool Mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

// The Windows program under Wine, with the answers typed at its console and its output in a
// file, compared byte for byte; `watcher`, when there is one, watches the run's folder.
Target Wine(PrivateDirectoryWatcher* watcher = nullptr) {
  return WineTarget([watcher](Launch& launch) {
    if (watcher != nullptr) watcher->Watch(launch.directory);
  });
}

class FaultWineTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(WineProgram())) {
      GTEST_SKIP() << "no win32 build at " << Win32Build()
                   << ": cmake --preset win32 && cmake --build --preset win32";
    }
  }
};

// What another process puts at the name meanwhile stays as it is, and the match counts as not
// copied.
TEST_F(FaultWineTest, ANameTakenMeanwhileIsLeftUntouched) {
  struct Taker {
    std::string what;
    std::function<void(const fs::path&)> take;  // Takes dst/a.txt below the folder.
    std::string left;                           // What the tree shows there afterwards.
  };
  const Taker takers[] = {
      {"file", [](const fs::path& work) { std::ofstream(work / "dst" / "a.txt") << "theirs"; },
       "theirs"},
      {"folder", [](const fs::path& work) { fs::create_directory(work / "dst" / "a.txt"); },
       "<dir>"},
  };
  for (const Taker& taker : takers) {
    SCOPED_TRACE(taker.what);
    PrivateDirectoryWatcher watcher("dst", taker.take);
    EndToEndCase c = {.name = taker.what,
                      .before = {{"src/a.txt", "mine"}, {"dst/", ""}},
                      .answers = {"src", "dst", ""},
                      .keys = {"\r"},
                      .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                                Copied("a.txt", "dst{SEP}a.txt") + "ERROR: a.txt was not copied!\n",
                      .status = 2,
                      .added = {{"dst/a.txt", taker.left}}};
    RunCase(c, Mode::kTypedToFile, Wine(&watcher));
  }
}

// However the destination spells the source, the run ends and copies each file once.
TEST_F(FaultWineTest, EndsWhenTheDestinationIsTheSourceHoweverSpelled) {
  struct Spelling {
    std::string typed;
    std::string shown;  // With the separator that the program adds.
  };
  const Spelling spellings[] = {
      {"src{SEP}", "src{SEP}"},
      {".{SEP}src", ".{SEP}src{SEP}"},
      {"src{SEP}..{SEP}src", "src{SEP}..{SEP}src{SEP}"},
  };
  for (const auto& [typed, shown] : spellings) {
    SCOPED_TRACE(typed);
    EndToEndCase c = {.name = typed,
                      .before = {{"src/a.txt", "a"}, {"src/a0.txt", "a0"}},
                      .answers = {"src", typed, ""},
                      .keys = {"\r"},
                      .output = Dialogue("src{SEP}*.*", shown) + kStart +
                                Copied("a.txt", shown + "a1.txt") +
                                Copied("a0.txt", shown + "a00.txt"),
                      .added = {{"src/a1.txt", "a"}, {"src/a00.txt", "a0"}}};
    RunCase(c, Mode::kTypedToFile, Wine());
  }
}

// Thousands of numbered names already taken: the search goes on to the first free number.
TEST_F(FaultWineTest, FindsTheFreeNumberPastThousandsOfTakenNames) {
  EndToEndCase c = {.name = "crowded",
                    .before = {{"src/photo.jpg", "new"}, {"dst/photo.jpg", "old"}},
                    .answers = {"src", "dst", "jpg"},
                    .keys = {"\r"},
                    .output = Dialogue("src{SEP}*.jpg", "dst{SEP}") + kStart +
                              Copied("photo.jpg", "dst{SEP}photo3000.jpg"),
                    .added = {{"dst/photo3000.jpg", "new"}}};
  for (int i = 0; i < 3000; ++i) {
    c.before.push_back({"dst/photo" + std::to_string(i) + ".jpg", "old"});
  }
  RunCase(c, Mode::kTypedToFile, Wine());
}

// A found name that the system's paths would change (its final dot or blank stripped, or a
// device's) is never copied from or to another name, and gets its line before any target is
// sought for it: a. and b  are skipped, a and b copied exactly.
TEST_F(FaultWineTest, NamesThatThePathsChangeAreSkipped) {
  auto unreachable = [](std::string_view name) {
    return "SKIPPED: " + std::string(name) + " can't be reached under its exact name!\n";
  };
  auto reason = [](std::string_view name) {
    return "veltram: " + std::string(name) + ": can't reach src{SEP}" + std::string(name) +
           " under its exact name: the system's paths lead to another name\n";
  };
  // In the order of the listing: Wine lists a folder sorted by name.
  const std::vector<std::string> changed = {"a.", "aux.txt", "b ", "con.txt", "nul"};
  EndToEndCase c = {.name = "dots, blanks and devices",
                    .before = {{"src/a", "plain a"}, {"src/b", "plain b"}, {"dst/", ""}},
                    .answers = {"src", "dst", ""},
                    .keys = {"\r"},
                    .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                              Copied("a", "dst{SEP}a") + Copied("b", "dst{SEP}b"),
                    .errors = "",
                    .status = 2,
                    .added = {{"dst/a", "plain a"}, {"dst/b", "plain b"}}};
  for (const std::string& name : changed) {
    c.before.push_back({"src/" + name, "changed"});
    c.output += unreachable(name);
    *c.errors += reason(name);
  }
  *c.errors += "veltram: 2 copied, 0 already there, 5 not copied\n";
  RunCase(c, Mode::kTypedToFile, Wine());
}

// A destination that can't be written: each file keeps its ERROR line on standard output, and
// standard error says which step failed and why, in the system's words.
TEST_F(FaultWineTest, ADestinationThatCannotBeWrittenSaysWhy) {
  TempFolder far;
  far.MakeDirectory("dst");
  ReadOnlyMount read_only(far.Path() / "dst");
  if (!read_only.Mounted()) GTEST_SKIP() << "no right to mount a folder read-only";
  const std::string destination = WindowsPath((far.Path() / "dst").string()) + "\\";
  EndToEndCase c = {.name = "read-only",
                    .before = {{"src/a.txt", "a"}, {"src/b.jpg", "b"}},
                    .answers = {"src", destination, ""},
                    .keys = {"\r"},
                    .output = Dialogue("src{SEP}*.*", destination) + kStart,
                    .errors = "",
                    .status = 2};
  for (std::string name : {"a.txt", "b.jpg"}) {
    c.output += Copied(name, destination + name) + "ERROR: " + name + " was not copied!\n";
    *c.errors += "veltram: " + name + ": can't make a private directory in " + destination +
                 ": Access denied.\n";
  }
  *c.errors += "veltram: 0 copied, 0 already there, 2 not copied\n";
  RunCase(c, Mode::kTypedToFile, Wine());
  EXPECT_TRUE(fs::is_empty(far.Path() / "dst"));
}

// A destination typed as an absolute path of 240 to 253 characters: every file whose target path
// fits the program's 255 characters is copied, as `copy` itself would copy it, with no private
// directory left behind.
TEST_F(FaultWineTest, CopiesIntoADestinationNearTheSystemsPathLimit) {
  for (std::size_t length : {240, 244, 246, 247, 248, 250, 252, 253}) {
    SCOPED_TRACE(length);
    TempFolder far;
    std::string destination = WindowsPath(far.Path().string());
    std::string folder = Repeat('d', length - destination.size() - 1);
    destination += "\\" + folder;
    ASSERT_EQ(destination.size(), length);
    far.MakeDirectory(folder);
    const std::string fills = Repeat('n', 254 - length);  // A target path of exactly 255.
    EndToEndCase c = {.name = std::to_string(length),
                      .before = {{"src/a", "short"}, {"src/" + fills, "fills"}},
                      .answers = {"src", destination, ""},
                      .keys = {"\r"},
                      .output = Dialogue("src{SEP}*.*", destination + "\\") + kStart +
                                Copied("a", destination + "\\a") +
                                Copied(fills, destination + "\\" + fills)};
    RunCase(c, Mode::kTypedToFile, Wine());
    std::map<std::string, std::string> expected = {
        {folder, "<dir>"}, {folder + "/a", "short"}, {folder + "/" + fills, "fills"}};
    EXPECT_EQ(far.Tree(), expected);
  }
}

// A destination whose absolute path is past what the system's paths reach: each file gets a line
// that names the path limit, never an ERROR, and nothing is written.
TEST_F(FaultWineTest, SkipsTargetsBeyondTheSystemsPathLimit) {
  const std::string folder = Repeat('d', 240);
  auto beyond = [](std::string_view name) {
    return "SKIPPED: " + std::string(name) + ": the path is longer than the system allows!\n";
  };
  EndToEndCase c = {.name = "beyond",
                    .before = {{"src/a", "a"}, {"src/b.txt", "b"}, {folder + "/", ""}},
                    .answers = {"src", folder, ""},
                    .keys = {"\r"},
                    .output = Dialogue("src{SEP}*.*", folder + "{SEP}") + kStart +
                              Copied("a", folder + "{SEP}a") + beyond("a") +
                              Copied("b.txt", folder + "{SEP}b.txt") + beyond("b.txt"),
                    .status = 2};
  RunCase(c, Mode::kTypedToFile, Wine());
}

}  // namespace
}  // namespace veltram::test
