// The Windows program under Wine, under the faults that Wine can show: a name taken by another
// process between the program's test and its copy, destinations that are the source, a
// destination crowded with numbered names, names that the system's paths change, and
// destinations at the system's path limit. Wine's copy command can't be replaced for a test, so
// a watcher on the destination strikes when the program makes its private directory there for
// a copy: the copy command has not started yet, and it takes far longer to start than the
// watcher to act.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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

// Runs `fault` in the folder once the program has made its first private directory in the
// destination folder `destination` (a path below the working directory): the first directory
// that appears there.
class PrivateDirectoryWatcher {
 public:
  PrivateDirectoryWatcher(std::string destination, std::function<void(const fs::path&)> fault)
      : destination_(std::move(destination)), fault_(std::move(fault)) {}
  PrivateDirectoryWatcher(const PrivateDirectoryWatcher&) = delete;
  PrivateDirectoryWatcher& operator=(const PrivateDirectoryWatcher&) = delete;

  /// Starts watching below `work`, the program's working directory.
  void Watch(const fs::path& work) {
    watcher_.Start(work / destination_, [this, work](const fs::path&) {
      fault_(work);
      return false;
    });
  }

 private:
  std::string destination_;
  std::function<void(const fs::path&)> fault_;
  // Last, so that its thread has ended before the fault it runs goes.
  NewFolderWatcher watcher_;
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

using FaultWineTest = WineProgramTest;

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

// A path in the system's literal \\?\ form is refused at its answer, with the reason on standard
// error, whichever answer it is: half taken, it would let every copy fail.
TEST_F(FaultWineTest, APathInTheLiteralFormIsRefusedAtItsAnswer) {
  TempFolder far;
  far.MakeDirectory("src");
  far.MakeDirectory("dst");
  const std::string literal = "\\\\?\\" + WindowsPath(far.Path().string());
  const std::string reason =
      "': paths starting with \\\\?\\ are not supported; type the path without that prefix\n";
  const EndToEndCase cases[] = {
      {.name = "destination",
       .before = {{"src/a.txt", "a"}},
       .answers = {"src", literal + "\\dst\\", ""},
       .output = kBanner + kAskSource + kAskDestination + kDestinationMissing,
       .errors = "veltram: '" + literal + "\\dst\\" + reason,
       .status = 1},
      {.name = "source",
       .before = {{"dst/", ""}},
       .answers = {literal + "\\src", "dst", ""},
       .output = kBanner + kAskSource + kSourceMissing,
       .errors = "veltram: '" + literal + "\\src" + reason,
       .status = 1},
  };
  for (const EndToEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunCase(c, Mode::kTypedToFile, Wine());
  }
  EXPECT_TRUE(fs::is_empty(far.Path() / "dst"));
}

// With --skip-identical, a numbered name that is a device (com1.txt to com9.txt) is passed over,
// as a run without the option passes over it, and the copy takes the next free number.
TEST_F(FaultWineTest, SkipIdenticalPassesOverANumberedNameThatIsADevice) {
  EndToEndCase c = {
      .name = "device",
      .arguments = {"--skip-identical"},
      .before = {{"src/com.txt", "new"}, {"dst/com.txt", "old"}, {"dst/com0.txt", "old"}},
      .answers = {"src", "dst", ""},
      .keys = {"\r"},
      .output =
          Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("com.txt", "dst{SEP}com10.txt"),
      .added = {{"dst/com10.txt", "new"}}};
  RunCase(c, Mode::kTypedToFile, Wine());
}

// A link that leads nowhere takes its name in the destination as any entry does: Wine opens no
// link itself and shows none that leads nowhere, yet the copy never replaces it.
TEST_F(FaultWineTest, ALinkLeadingNowhereInTheDestinationIsNeverReplaced) {
  EndToEndCase c = {
      .name = "dangling",
      .before = {{"src/a.txt", "mine"}, {"dst/a.txt", "-> nowhere"}},
      .answers = {"src", "dst", ""},
      .keys = {"\r"},
      .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("a.txt", "dst{SEP}a0.txt"),
      .added = {{"dst/a0.txt", "mine"}}};
  RunCase(c, Mode::kTypedToFile, Wine());
}

// A destination typed with a final '/' takes that as its separator: no second one is added.
TEST_F(FaultWineTest, ADestinationTypedWithAFinalSlashTakesNoSecondSeparator) {
  EndToEndCase c = {
      .name = "slash",
      .before = {{"src/a.txt", "a"}, {"dst/", ""}},
      .answers = {"src", "dst/", ""},
      .keys = {"\r"},
      .output = Dialogue("src{SEP}*.*", "dst/") + kStart + Copied("a.txt", "dst/a.txt"),
      .added = {{"dst/a.txt", "a"}}};
  RunCase(c, Mode::kTypedToFile, Wine());
}

// Wine's cmd would expand a %NAME% or !NAME! inside a path once more: an answer that holds one
// is refused at once, before anything is copied, and nothing reaches the interpreter.
TEST_F(FaultWineTest, AnAnswerThatWinesInterpreterWouldChangeIsRefused) {
  EndToEndCase c = {
      .name = "d%OS%",
      .before = {{"src/a.txt", "a"}, {"d%OS%/", ""}, {"dWindows_NT/a.txt", "theirs"}},
      .answers = {"src", "d%OS%", ""},
      .output = kBanner + kAskSource + kAskDestination +
                "\nERROR: Destination path contains % or !, which Wine's command interpreter "
                "would change, aborting...!\n",
      .status = 1};
  RunCase(c, Mode::kTypedToFile, Wine());
}

// A file whose name holds what Wine's cmd would read as a variable is skipped with its line and
// its reason, and the others are copied.
TEST_F(FaultWineTest, ANameThatWinesInterpreterWouldChangeIsSkipped) {
  EndToEndCase c = {.name = "marks",
                    .before = {{"src/a%OS%.txt", "a"}, {"src/b.txt", "b"}, {"dst/", ""}},
                    .answers = {"src", "dst", ""},
                    .keys = {"\r"},
                    .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                              "SKIPPED: a%OS%.txt can't be reached under its exact name!\n" +
                              Copied("b.txt", "dst{SEP}b.txt"),
                    .status = 2,
                    .added = {{"dst/b.txt", "b"}}};
  RunCase(c, Mode::kTypedToFile, Wine());
}

// What a run under Wine came to: its standard output, what the terminal showed (its console,
// with standard error), and its status.
struct WineRun {
  std::string output;
  std::string screen;
  int status = -1;
};

// Runs the program under Wine in `work` with `arguments`, the answers src, dst and all files
// typed at its console, its output in a file and its standard error on the terminal, where Wine
// then draws the console: `at_summary` runs while the summary waits for ENTER, then ENTER is
// pressed.
WineRun RunWithFaultAtSummary(const TempFolder& work, std::vector<std::string> arguments,
                              const std::function<void()>& at_summary) {
  StreamFiles streams;
  PtySession session;
  WineRun run;
  Launch launch = {.command = std::move(arguments),
                   .directory = work.Path().string(),
                   .output_file = streams.Output()};
  if (!session.Start(ForTarget(WineTarget(), std::move(launch)))) return run;
  if (session.WaitForRawMode()) {
    for (std::string_view answer : {"src", "dst", ""}) session.Type(std::string(answer) + "\r");
    if (session.WaitFor("Press <ENTER> to start copying", 60000)) at_summary();
    session.Type("\r");
  }
  run.status = session.Wait(60000);
  run.output = ReadFile(streams.Output());
  run.screen = session.Screen();
  return run;
}

// Renames `from` to `to`, both below `work`, as another Windows program would, through Wine's
// own command interpreter in the program's prefix: true when the rename was made.
bool RenameByWindowsProgram(const fs::path& work, const std::string& from, const std::string& to) {
  std::string command;
  for (const std::string& setting : WineEnvironment()) command += setting + " ";
  command +=
      "wine cmd /c ren \"" + WindowsPath((work / from).string()) + "\" " + to + " >/dev/null 2>&1";
  std::system(command.c_str());
  return fs::exists(work / to);
}

// The destination is held from its answer: while the summary waits for ENTER, another Windows
// program can't rename it, and the copies land in the folder that was confirmed.
TEST_F(FaultWineTest, TheDestinationCannotBeRenamedWhileTheSummaryWaits) {
  TempFolder work;
  work.WriteFile("src/a.txt", "a");
  work.MakeDirectory("dst");
  bool renamed = true;
  WineRun run = RunWithFaultAtSummary(
      work, {}, [&] { renamed = RenameByWindowsProgram(work.Path(), "dst", "moved"); });
  EXPECT_FALSE(renamed);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadFile(work.Path() / "dst" / "a.txt"), "a");
}

// A folder swapped in at the destination's path while the summary waits, as a process outside
// Wine can, gets nothing: each copy lands in the folder held, or gets its ERROR line, the reason
// that the destination was moved or replaced, and status 2.
TEST_F(FaultWineTest, AFolderSwappedInWhileTheSummaryWaitsGetsNoCopy) {
  TempFolder work;
  for (std::string name : {"a.txt", "b.txt", "c.txt"}) work.WriteFile("src/" + name, name);
  work.MakeDirectory("dst");
  WineRun run = RunWithFaultAtSummary(work, {}, [&] {
    fs::rename(work.Path() / "dst", work.Path() / "held");
    fs::create_directory(work.Path() / "dst");
  });
  EXPECT_TRUE(fs::is_empty(work.Path() / "dst")) << run.output;
  bool any_refused = false;
  for (std::string name : {"a.txt", "b.txt", "c.txt"}) {
    bool refused = run.output.find("ERROR: " + name + " was not copied!") != std::string::npos;
    EXPECT_TRUE(refused || ReadFile(work.Path() / "held" / name) == name) << name << run.output;
    any_refused = any_refused || refused;
  }
  if (any_refused) {
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.screen.find("moved or replaced"), std::string::npos)
        << "the reason, on the console";
  }
}

// With --skip-identical, the same bytes in a folder swapped in at the destination's path never
// count as already there: only the folder held is compared with.
TEST_F(FaultWineTest, SkipIdenticalNeverFindsAFileOfAFolderSwappedIn) {
  TempFolder work;
  work.WriteFile("src/a.txt", "a");
  work.MakeDirectory("dst");
  WineRun run = RunWithFaultAtSummary(work, {"--skip-identical"}, [&] {
    fs::rename(work.Path() / "dst", work.Path() / "held");
    work.WriteFile("dst/a.txt", "a");
  });
  EXPECT_EQ(run.output.find("is already there"), std::string::npos) << run.output;
  EXPECT_NE(run.status, 0) << "the file is not in the folder held";
  EXPECT_EQ(ReadFile(work.Path() / "dst" / "a.txt"), "a");
  EXPECT_EQ(std::distance(fs::directory_iterator(work.Path() / "dst"), fs::directory_iterator()),
            1);
}

// During the run, the destination held can't be renamed by another Windows program, and a
// folder swapped in at its path by a process outside Wine gets no copy.
TEST_F(FaultWineTest, TheDestinationHeldStaysTheTargetDuringTheRun) {
  struct Fault {
    std::string what;
    std::function<void(const fs::path&)> strike;
  };
  bool renamed = false;
  const Fault faults[] = {
      {"renamed",
       [&](const fs::path& work) { renamed = RenameByWindowsProgram(work, "dst", "moved"); }},
      {"swapped",
       [](const fs::path& work) {
         fs::rename(work / "dst", work / "held");
         fs::create_directory(work / "dst");
       }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    TempFolder work;
    // Enough files that the run still holds the destination when the rename comes.
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("f" + std::to_string(i) + ".txt");
    for (const std::string& name : names) work.WriteFile("src/" + name, name);
    work.MakeDirectory("dst");
    StreamFiles streams;
    PrivateDirectoryWatcher watcher("dst", fault.strike);
    PtySession session;
    Launch launch = {.directory = work.Path().string(),
                     .input_file = streams.Input({"src", "dst", ""}),
                     .output_file = streams.Output(),
                     .error_file = streams.Errors()};
    ASSERT_TRUE(session.Start(ForTarget(Wine(&watcher), std::move(launch))));
    if (session.WaitForRawMode()) session.Type("\r");
    int status = session.Wait(60000);
    std::string output = ReadFile(streams.Output());
    EXPECT_FALSE(renamed);
    fs::path held = fs::exists(work.Path() / "held") ? work.Path() / "held" : work.Path() / "dst";
    for (const std::string& name : names) {
      bool refused = output.find("ERROR: " + name + " was not copied!") != std::string::npos;
      EXPECT_TRUE(refused || ReadFile(held / name) == name) << name << output;
      if (refused) {
        EXPECT_EQ(status, 2);
        EXPECT_NE(ReadFile(streams.Errors()).find("the destination folder was moved or replaced"),
                  std::string::npos);
      }
    }
    if (held != work.Path() / "dst") {
      EXPECT_TRUE(fs::is_empty(work.Path() / "dst")) << output;
    }
  }
}

}  // namespace
}  // namespace veltram::test
