// The native program under faults: the destination changing under it, names taken by another
// process, signals, destinations that are the source, crowded folders and paths at the length
// limit. A fault that has to strike at one exact moment is made by a cp of the test's own on
// PATH: a script that does the damage and then runs the real cp, so that it always strikes
// between the program's test of a name and its copy.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e_runner.h"
#include "pty_session.h"
#include "temp_folder.h"

namespace veltram::testing {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// The cp that PATH finds for the test itself.
std::string RealCp() {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string directory; std::getline(path, directory, ':');) {
    fs::path candidate = fs::path(directory) / "cp";
    if (!directory.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "/bin/cp";
}

// A cp on PATH that runs `script` before anything else. The program calls it as
// `cp -- SOURCE PRIVATE`, both through descriptors that it passes: SOURCE is /proc/self/fd/N,
// PRIVATE the copy's path inside the program's private directory in the destination,
// /proc/self/fd/M/NAME. The script sees these shell variables:
//   $real_cp      the real cp
//   $private      the copy's path, as cp is given it
//   $name         the name that the copy is to get
//   $destination  the destination folder's absolute path
//   $state        a folder of the script's own, outside the program's sight
// A script that does not exec the real cp itself ends in it.
class CpShim {
 public:
  explicit CpShim(std::string_view script) {
    std::string text = "#!/bin/sh\nreal_cp='" + RealCp() + "'\nstate='" + State().string() +
                       "'\n"
                       "private=\"$3\"; name=\"${private##*/}\"; "
                       "work=$(readlink \"${private%/*}\"); destination=\"${work%/*}\"\n" +
                       std::string(script) + "\nexec \"$real_cp\" \"$@\"\n";
    folder_.WriteFile("bin/cp", text);
    fs::permissions(folder_.Path() / "bin/cp", fs::perms::owner_all);
    folder_.MakeDirectory("state");
  }

  /// The PATH under which the program finds this cp first.
  std::string PathVariable() const {
    const char* path = std::getenv("PATH");
    return "PATH=" + (folder_.Path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin");
  }
  fs::path State() const { return folder_.Path() / "state"; }

 private:
  TempFolder folder_;
};

// Each line of the copy run, sorted: the run yields the files in the order of the directory.
std::vector<std::string> RunLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = output.find(kStart);
  if (start == std::string::npos) return lines;
  std::istringstream rest(output.substr(start + kStart.size()));
  for (std::string line; std::getline(rest, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Entries that the program's private folders leave behind.
std::vector<std::string> Leftovers(const Tree& tree) {
  std::vector<std::string> found;
  for (const auto& [path, content] : tree) {
    if (path.find(".veltram-") != std::string::npos) found.push_back(path);
  }
  return found;
}

struct Outcome {
  int status = -1;
  std::string output;  // Standard output.
};

// Runs the program in `work` with `answers` from a file, its output to a file and ENTER at the
// terminal, under the extra environment.
Outcome RunWithEnter(const TempFolder& work, const std::vector<std::string>& answers,
                     const std::vector<std::string>& environment) {
  TempFolder streams;
  std::string input;
  for (const std::string& answer : answers) input += answer + "\n";
  streams.WriteFile("stdin", input);
  Launch launch;
  launch.command = {NativeProgram()};
  launch.directory = work.Path().string();
  launch.environment = environment;
  launch.input_file = (streams.Path() / "stdin").string();
  launch.output_file = (streams.Path() / "stdout").string();
  PtySession session;
  Outcome outcome;
  if (!session.Start(launch)) return outcome;
  if (session.WaitForRawMode()) session.Type("\r");
  outcome.status = session.Wait();
  outcome.output = ReadFile(streams.Path() / "stdout");
  return outcome;
}

bool WaitForFile(const fs::path& path, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Another process takes the name in the moment between the program's test and its copy: what it
// put there stays as it is, and that match counts as not copied.
TEST(FaultTest, ANameTakenMeanwhileIsLeftUntouched) {
  struct Taker {
    std::string_view what;
    std::string_view script;  // Takes "$destination/a.txt".
    std::string_view left;    // What the tree shows there afterwards.
  };
  const Taker takers[] = {
      {"file", "printf 'theirs' > \"$destination/a.txt\"", "theirs"},
      {"folder", "mkdir \"$destination/a.txt\"", "<dir>"},
      {"link", "ln -s nowhere \"$destination/a.txt\"", "-> nowhere"},
  };
  for (const Taker& taker : takers) {
    SCOPED_TRACE(taker.what);
    CpShim shim("[ \"$name\" = a.txt ] && " + std::string(taker.script));
    TempFolder work;
    work.WriteFile("src/a.txt", "mine");
    work.WriteFile("src/b.txt", "b");
    work.MakeDirectory("dst");
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {shim.PathVariable()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(RunLines(run.output), Sorted({"a.txt >>> dst/a.txt  ", "ERROR: a.txt was not copied!",
                                            "b.txt >>> dst/b.txt  "}));
    EXPECT_EQ(work.Tree(), (Tree{{"src", "<dir>"},
                                 {"src/a.txt", "mine"},
                                 {"src/b.txt", "b"},
                                 {"dst", "<dir>"},
                                 {"dst/a.txt", std::string(taker.left)},
                                 {"dst/b.txt", "b"}}));
  }
}

// The destination goes away while the run is under way: nothing is written anywhere else, every
// match left counts as not copied, and no private folder stays behind.
TEST(FaultTest, ADestinationThatGoesAwayMidRunTakesNoFurtherCopy) {
  struct Fault {
    std::string_view what;
    std::string_view script;
    Tree destination_after;  // The entries that stand in the destination's place afterwards.
  };
  const Fault faults[] = {
      {"removed", "rm -rf \"$destination\"", {}},
      {"renamed", "mv \"$destination\" \"$destination.moved\"", {{"dst.moved", "<dir>"}}},
      {"replaced by a file",
       "mv \"$destination\" \"$destination.moved\" && printf 'file' > \"$destination\"",
       {{"dst.moved", "<dir>"}, {"dst", "file"}}},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    CpShim shim(fault.script);
    TempFolder work;
    work.WriteFile("src/a.txt", "a");
    work.WriteFile("src/b.txt", "b");
    work.WriteFile("src/c.txt", "c");
    work.MakeDirectory("dst");
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {shim.PathVariable()});
    EXPECT_EQ(run.status, 2);
    std::vector<std::string> expected;
    for (std::string_view name : {"a.txt", "b.txt", "c.txt"}) {
      expected.push_back(std::string(name) + " >>> dst/" + std::string(name) + "  ");
      expected.push_back("ERROR: " + std::string(name) + " was not copied!");
    }
    EXPECT_EQ(RunLines(run.output), Sorted(expected));
    Tree tree = {{"src", "<dir>"}, {"src/a.txt", "a"}, {"src/b.txt", "b"}, {"src/c.txt", "c"}};
    tree.insert(fault.destination_after.begin(), fault.destination_after.end());
    EXPECT_EQ(work.Tree(), tree);
  }
}

// A copy that breaks off midway, by a failure or a signal: the match counts as not copied, no
// part of it stays, and the run goes on with every match after it. Two of the four matches
// fail, so that whatever the order of the directory, a match follows the first failure.
TEST(FaultTest, AFailedCopyLeavesNothingAndTheRunGoesOn) {
  struct Failure {
    std::string_view what;
    std::string_view script;
  };
  const Failure failures[] = {
      // cp writes part of the copy, then fails.
      {"midway", "case \"$name\" in b.txt|c.txt) printf 'par' > \"$private\"; exit 1;; esac"},
      // cp ended by a signal.
      {"killed",
       "case \"$name\" in b.txt|c.txt) printf 'par' > \"$private\"; kill -KILL $$;; esac"},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.what);
    CpShim shim(failure.script);
    TempFolder work;
    const Tree source = {{"src", "<dir>"},
                         {"src/a.txt", "a"},
                         {"src/b.txt", "bb"},
                         {"src/c.txt", "ccc"},
                         {"src/d.txt", "dddd"}};
    for (const auto& [path, content] : source) {
      if (content != "<dir>") work.WriteFile(path, content);
    }
    work.MakeDirectory("dst");
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {shim.PathVariable()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(
        RunLines(run.output),
        Sorted({"a.txt >>> dst/a.txt  ", "b.txt >>> dst/b.txt  ", "ERROR: b.txt was not copied!",
                "c.txt >>> dst/c.txt  ", "ERROR: c.txt was not copied!", "d.txt >>> dst/d.txt  "}));
    Tree after = source;
    after.insert({{"dst", "<dir>"}, {"dst/a.txt", "a"}, {"dst/d.txt", "dddd"}});
    EXPECT_EQ(work.Tree(), after);
  }
}

// However the destination spells the source, the run ends and copies each file once.
TEST(FaultTest, EndsWhenTheDestinationIsTheSourceHoweverSpelled) {
  struct Spelling {
    std::string source;
    std::string destination;  // As typed.
    std::string shown;        // As the program shows it, with its separator.
  };
  const Spelling spellings[] = {
      {"src", "src/", "src/"},    {"src", "src//", "src//"},
      {"src", "./src", "./src/"}, {"src", "src/../src", "src/../src/"},
      {"src", "link", "link/"},   {"src", "link/.", "link/./"},
      {"link", "src", "src/"},    {"./src/", "src", "src/"},
  };
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.destination);
    EndToEndCase c = {.name = s.destination,
                      .before = {{"src/a.txt", "a"}, {"src/a0.txt", "a0"}, {"link", "-> src"}},
                      .answers = {s.source, s.destination, ""},
                      .keys = {"\r"},
                      .output = Dialogue(s.source + "/*.*", s.shown) + kStart +
                                Copied("a.txt", s.shown + "a1.txt") +
                                Copied("a0.txt", s.shown + "a00.txt"),
                      .added = {{"src/a1.txt", "a"}, {"src/a00.txt", "a0"}}};
    RunCase(c, Mode::kFileToFile, NativeTarget());
  }
}

// Thousands of numbered names already taken: the search goes on to the first free number.
TEST(FaultTest, FindsTheFreeNumberPastThousandsOfTakenNames) {
  constexpr int kTaken = 3000;
  EndToEndCase c = {
      .name = "crowded",
      .before = {{"src/photo.jpg", "new"}, {"dst/photo.jpg", "old"}},
      .answers = {"src", "dst", "jpg"},
      .keys = {"\r"},
      .output = Dialogue("src/*.jpg", "dst/") + kStart + Copied("photo.jpg", "dst/photo3000.jpg"),
      .added = {{"dst/photo3000.jpg", "new"}}};
  for (int i = 0; i < kTaken; ++i) {
    c.before.push_back({"dst/photo" + std::to_string(i) + ".jpg", "old"});
  }
  RunCase(c, Mode::kFileToFile, NativeTarget());
}

// A signal that ends the program while it waits for the key: nothing copied, nothing left
// behind, and the terminal back in its normal mode.
TEST(FaultTest, ASignalAtTheKeyEndsTheProgramAndRestoresTheTerminal) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    TempFolder work;
    TempFolder streams;
    work.WriteFile("src/a.txt", "a");
    work.MakeDirectory("dst");
    streams.WriteFile("stdin", "src\ndst\n\n");
    Launch launch;
    launch.command = {NativeProgram()};
    launch.directory = work.Path().string();
    launch.input_file = (streams.Path() / "stdin").string();
    PtySession session;
    ASSERT_TRUE(session.Start(launch));
    ASSERT_TRUE(session.WaitForRawMode());
    session.Signal(signal_number);
    EXPECT_EQ(session.Wait(), 128 + signal_number);
    EXPECT_TRUE(session.CookedMode());
    EXPECT_EQ(session.Screen().find("Start copying"), std::string::npos);
    EXPECT_EQ(work.Tree(), (Tree{{"src", "<dir>"}, {"src/a.txt", "a"}, {"dst", "<dir>"}}));
  }
}

// An interruption during the copy run: the copies made before it stay whole, no further match
// is copied, no private folder stays behind, and the terminal is in its normal mode. The second
// copy is slow, so that the interruption always meets it.
TEST(FaultTest, AnInterruptionDuringTheRunTakesNoFurtherCopy) {
  struct Interruption {
    std::string_view what;
    int signal_number;
    bool typed;        // Ctrl+C at the terminal, else a signal to the program alone.
    int copies_after;  // Copies standing afterwards.
    std::string_view slow_seconds;
  };
  const Interruption interruptions[] = {
      // Ctrl+C reaches the copy command as well, so the copy under way breaks off.
      {"Ctrl+C", SIGINT, true, 1, "20"},
      // A signal to the program alone waits for the copy under way, which then stands whole.
      {"SIGTERM", SIGTERM, false, 2, "1"},
      {"SIGHUP", SIGHUP, false, 2, "1"},
  };
  for (const Interruption& interruption : interruptions) {
    SCOPED_TRACE(interruption.what);
    CpShim shim(
        "calls=$(cat \"$state/calls\" 2>/dev/null || echo 0); echo $((calls + 1)) > "
        "\"$state/calls\"\n"
        "[ \"$calls\" = 1 ] && { : > \"$state/slow\"; sleep " +
        std::string(interruption.slow_seconds) + "; }");
    TempFolder work;
    TempFolder streams;
    const std::map<std::string, std::string> files = {
        {"a.txt", std::string(5000, 'a')}, {"b.txt", "bb"}, {"c.txt", "ccc"}};
    for (const auto& [name, content] : files) work.WriteFile("src/" + name, content);
    work.MakeDirectory("dst");
    streams.WriteFile("stdin", "src\ndst\n\n");
    Launch launch;
    launch.command = {NativeProgram()};
    launch.directory = work.Path().string();
    launch.environment = {shim.PathVariable()};
    launch.input_file = (streams.Path() / "stdin").string();
    PtySession session;
    ASSERT_TRUE(session.Start(launch));
    ASSERT_TRUE(session.WaitForRawMode());
    session.Type("\r");
    ASSERT_TRUE(WaitForFile(shim.State() / "slow"));
    if (interruption.typed) {
      session.Type("\x03");
    } else {
      session.Signal(interruption.signal_number);
    }
    EXPECT_EQ(session.Wait(), 128 + interruption.signal_number);
    EXPECT_TRUE(session.CookedMode());
    // Two progress lines: the third match was never begun.
    std::string screen = session.Screen();
    std::size_t progress_lines = 0;
    for (std::size_t at = screen.find(" >>> "); at != std::string::npos;
         at = screen.find(" >>> ", at + 1)) {
      ++progress_lines;
    }
    EXPECT_EQ(progress_lines, 2u);
    Tree tree = work.Tree();
    EXPECT_EQ(Leftovers(tree), std::vector<std::string>{});
    int copies = 0;
    for (const auto& [name, content] : files) {
      auto copy = tree.find("dst/" + name);
      if (copy == tree.end()) continue;
      ++copies;
      EXPECT_EQ(copy->second, content) << name;
    }
    EXPECT_EQ(copies, interruption.copies_after);
    EXPECT_EQ(tree.size(), 5u + copies);
  }
}

const std::string kSourceTooLong = "\nERROR: Source path longer than 255 characters, aborting...\n";
const std::string kDestinationTooLong =
    "\nERROR: Destination path longer than 255 characters, aborting...!\n";
const std::string kMaskTooLong =
    "\nERROR: Source path and extension longer than 255 characters, aborting...\n";
const std::string kSkipped = " >>> SKIPPED: path longer than 255 characters!\n";

// Every answer and every composed path at, just under and just over the field's 255 characters.
// A path that fits is used as it is; one that doesn't is refused or skipped, never cut.
std::vector<EndToEndCase> LimitCases() {
  const std::string s251 = Repeat('s', 251), s252 = Repeat('s', 252), s255 = Repeat('s', 255);
  const std::string d253 = Repeat('d', 253), d254 = Repeat('d', 254), d255 = Repeat('d', 255);
  const std::string e249 = Repeat('e', 249), e250 = Repeat('e', 250), e256 = Repeat('e', 256);
  // Names whose destination path "dst/" + name is 255 and 256 characters long.
  const std::string n251 = Repeat('n', 247) + ".txt", n252 = Repeat('n', 248) + ".txt";
  // Stems that leave room in "dst/" + stem + number + ".txt" for one digit, not two.
  const std::string p246 = Repeat('p', 246), q246 = Repeat('q', 246);
  // Names whose source path "srcdir/" + name is 255 and 256 characters long.
  const std::string r248 = Repeat('r', 244) + ".txt", r249 = Repeat('r', 245) + ".txt";
  const std::string refused_mask = kBanner + kAskSource + kAskDestination + kAskExtension;
  // The numbered names taken before the run: p246 up to 8, q246 up to 9.
  std::vector<Entry> numbered = {{"src/" + p246 + ".txt", "p"},
                                 {"src/" + q246 + ".txt", "q"},
                                 {"dst/" + p246 + ".txt", "old"},
                                 {"dst/" + q246 + ".txt", "old"}};
  for (int i = 0; i <= 9; ++i) {
    if (i <= 8) numbered.push_back({"dst/" + p246 + std::to_string(i) + ".txt", "old"});
    numbered.push_back({"dst/" + q246 + std::to_string(i) + ".txt", "old"});
  }

  return {
      {.name = "ASourceLineOf256IsRefused",
       .before = {{"dst/", ""}},
       .answers = {Repeat('s', 256), "dst", ""},
       .output = kBanner + kAskSource + kSourceTooLong,
       .status = 1},
      {.name = "ASourceOf255LeavesNoRoomForTheMask",
       .before = {{s255 + "/a", "a"}, {"dst/", ""}},
       .answers = {s255, "dst", ""},
       .output = refused_mask + kMaskTooLong,
       .status = 1},
      {.name = "ASourceOf252LeavesNoRoomForTheMask",
       .before = {{s252 + "/a", "a"}, {"dst/", ""}},
       .answers = {s252, "dst", ""},
       .output = refused_mask + kMaskTooLong,
       .status = 1},
      {.name = "ASourceOf251MakesAMaskOf255",
       .before = {{s251 + "/a", "a"}, {"dst/", ""}},
       .answers = {s251, "dst", ""},
       .keys = {"\r"},
       .output = Dialogue(s251 + "/*.*", "dst/") + kStart + Copied("a", "dst/a"),
       .added = {{"dst/a", "a"}}},
      {.name = "ADestinationLineOf256IsRefused",
       .before = {{"src/a", "a"}},
       .answers = {"src", Repeat('d', 256), ""},
       .output = kBanner + kAskSource + kAskDestination + kDestinationTooLong,
       .status = 1},
      {.name = "ADestinationOf255HasNoRoomForItsSeparator",
       .before = {{"src/a", "a"}, {d255 + "/", ""}},
       .answers = {"src", d255, ""},
       .output = kBanner + kAskSource + kAskDestination + kDestinationTooLong,
       .status = 1},
      {.name = "ADestinationOf255WithItsSeparatorHasNoRoomForAName",
       .before = {{"src/a", "a"}, {d254 + "/", ""}},
       .answers = {"src", d254 + "/", ""},
       .keys = {"\r"},
       .output = Dialogue("src/*.*", d254 + "/") + kStart + "a" + kSkipped,
       .status = 2},
      {.name = "ADestinationOf253TakesANameOfOne",
       .before = {{"src/a", "a"}, {d253 + "/", ""}},
       .answers = {"src", d253, ""},
       .keys = {"\r"},
       .output = Dialogue("src/*.*", d253 + "/") + kStart + Copied("a", d253 + "/a"),
       .added = {{d253 + "/a", "a"}}},
      {.name = "AnExtensionOf249MakesAMaskOf255",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", "*." + e249},
       .keys = {"\r"},
       .output = Dialogue("src/*." + e249, "dst/") + kStart},
      {.name = "AnExtensionOf250MakesAMaskTooLong",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", e250},
       .output = refused_mask + kMaskTooLong,
       .status = 1},
      {.name = "AnExtensionLineOf256IsRefused",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", e256},
       .output = refused_mask + kMaskTooLong,
       .status = 1},
      {.name = "ADestinationPathOf255IsCopiedAnd256Skipped",
       .before = {{"src/" + n251, "fits"}, {"src/" + n252, "long"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output =
           Dialogue("src/*.*", "dst/") + kStart + Copied(n251, "dst/" + n251) + n252 + kSkipped,
       .status = 2,
       .added = {{"dst/" + n251, "fits"}}},
      {.name = "ANumberThatNeedsOneCharacterTooManyIsSkipped",
       .before = numbered,
       .answers = {"src", "dst", "txt"},
       .keys = {"\r"},
       .output = Dialogue("src/*.txt", "dst/") + kStart +
                 Copied(p246 + ".txt", "dst/" + p246 + "9.txt") + q246 + ".txt" + kSkipped,
       .status = 2,
       .added = {{"dst/" + p246 + "9.txt", "p"}}},
      {.name = "ASourcePathOf256IsSkippedWhereTheDestinationFits",
       .before = {{"srcdir/" + r248, "fits"}, {"srcdir/" + r249, "long"}, {"d/", ""}},
       .answers = {"srcdir", "d", ""},
       .keys = {"\r"},
       .output =
           Dialogue("srcdir/*.*", "d/") + kStart + Copied(r248, "d/" + r248) + r249 + kSkipped,
       .status = 2,
       .added = {{"d/" + r248, "fits"}}},
  };
}

class LimitTest : public ::testing::TestWithParam<std::tuple<std::size_t, Mode>> {};

TEST_P(LimitTest, Runs) {
  static const std::vector<EndToEndCase> cases = LimitCases();
  RunCase(cases[std::get<0>(GetParam())], std::get<1>(GetParam()), NativeTarget());
}

INSTANTIATE_TEST_SUITE_P(AtTheLimit, LimitTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, LimitCases().size()),
                                            ::testing::Values(Mode::kTypedToTerminal,
                                                              Mode::kFileToFile)),
                         [](const ::testing::TestParamInfo<LimitTest::ParamType>& info) {
                           return LimitCases()[std::get<0>(info.param)].name + "_" +
                                  ModeName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace veltram::testing
