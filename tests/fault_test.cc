// The native program under faults: the destination changing under it, names taken by another
// process, signals, destinations that are the source, crowded folders and paths at the length
// limit. A fault that has to strike at one exact moment is made by a cp of the test's own on
// PATH: a script that does the damage and then runs the real cp, so that it always strikes
// between the program's test of a name and its copy.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/harness/broken_listing.h"
#include "tests/harness/e2e_runner.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/temp_folder.h"

namespace veltram::test {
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

// A cp on PATH that runs `script` before anything else. The program starts it inside its
// private directory in the destination, as `cp OPTION -- SOURCE NAME`: SOURCE is /proc/self/fd/N,
// a descriptor that it passes, and NAME the copy's bare name there. The script sees these shell
// variables:
//   $real_cp      the real cp
//   $private      the copy's path, as cp is given it (its last argument)
//   $name         the name that the copy is to get
//   $destination  the destination folder's absolute path
//   $state        a folder of the script's own, outside the program's sight
// A script that does not exec the real cp itself ends in it.
class CpShim {
 public:
  explicit CpShim(std::string_view script) {
    std::string text = "#!/bin/sh\nreal_cp='" + RealCp() + "'\nstate='" + State().string() +
                       "'\n"
                       "for private; do :; done; name=\"${private##*/}\"; work=$(pwd -P)\n"
                       // A cp started anywhere else would take the folder above for the
                       // destination, and the script's damage would fall there.
                       "case \"${work##*/}\" in .veltram-*) ;; *) echo \"cp stand-in: not "
                       "started in a private directory: $work\" >&2; exit 99;; esac\n"
                       "destination=\"${work%/*}\"\n" +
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

// Everything up to the confirmation, as it stands in an output file: the answers come from a
// file, so the terminal echoes none of them.
std::string DialogueInFile(std::string_view mask, std::string_view destination) {
  return WithEcho(Dialogue(mask, destination), {}, false);
}

// What starts a command as another user.
constexpr const char* kSwitchUser = "setpriv";

// The program as another user may start it: a copy in a folder that everyone may enter, since
// the build tree may lie where only the test's own user can go.
const std::string& ProgramForEveryone() {
  static const TempFolder folder;
  static const std::string program = [] {
    fs::path copy = folder.Path() / "veltram";
    fs::copy_file(NativeProgram(), copy, fs::copy_options::overwrite_existing);
    fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copy.string();
  }();
  return program;
}

struct Outcome {
  int status = -1;
  std::string output;  // Standard output.
  std::string errors;  // Standard error.
  std::string screen;  // What the terminal showed.
};

// Runs `program` in `work` with `answers` from a file, its output and errors to files and ENTER
// at the terminal once it waits for the key. `launch` adds to that: its command, when given, is
// what the program is started through, with the program's path after it; its environment,
// output file (not read back) and size limit are taken as they are. `at_key` is called when the
// program waits for the key, just before ENTER. A run as another user names ProgramForEveryone()
// as its program.
Outcome RunWithEnter(const TempFolder& work, const std::vector<std::string>& answers,
                     Launch launch = {}, const std::function<void(PtySession&)>& at_key = {},
                     const std::string& program = NativeProgram()) {
  StreamFiles streams;
  launch.command.push_back(program);
  launch.directory = work.Path().string();
  launch.input_file = streams.Input(answers);
  // Output sent elsewhere, to a device say, is not read back.
  bool own_output = !launch.output_file;
  if (own_output) launch.output_file = streams.Output();
  launch.error_file = streams.Errors();
  PtySession session;
  Outcome outcome;
  if (!session.Start(launch)) return outcome;
  if (session.WaitForRawMode()) {
    if (at_key) at_key(session);
    session.Type("\r");
  }
  outcome.status = session.Wait(10000);
  if (own_output) outcome.output = ReadFile(*launch.output_file);
  outcome.errors = ReadFile(streams.Errors());
  outcome.screen = session.Screen();
  return outcome;
}

// True when the test runs as root, and can start the program and helpers as another user.
bool Root() { return geteuid() == 0; }

// What starts a command as an unprivileged user: nobody where the test is root, else the test's
// own user, for whom a folder's owner bits then count.
std::vector<std::string> Unprivileged() {
  if (!Root()) return {};
  return {kSwitchUser, "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// A command that runs beside the program, ended when it goes out of scope.
class Helper {
 public:
  explicit Helper(std::vector<std::string> command) {
    std::vector<char*> arguments;
    for (std::string& argument : command) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    if (posix_spawnp(&pid_, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) {
      pid_ = -1;
    }
  }
  ~Helper() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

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
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.environment = {shim.PathVariable()}});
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
// match left counts as not copied, and no private directory stays behind.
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
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.environment = {shim.PathVariable()}});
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
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.environment = {shim.PathVariable()}});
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
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(signal_number);
    TempFolder work;
    StreamFiles streams;
    work.WriteFile("src/a.txt", "a");
    work.MakeDirectory("dst");
    PtySession session;
    ASSERT_TRUE(session.Start({.command = {NativeProgram()},
                               .directory = work.Path().string(),
                               .input_file = streams.Input({"src", "dst", ""})}));
    ASSERT_TRUE(session.WaitForRawMode());
    session.Signal(signal_number);
    EXPECT_EQ(session.Wait(), 128 + signal_number);
    EXPECT_TRUE(session.CookedMode());
    EXPECT_EQ(session.Screen().find("Start copying"), std::string::npos);
    EXPECT_EQ(work.Tree(), (Tree{{"src", "<dir>"}, {"src/a.txt", "a"}, {"dst", "<dir>"}}));
  }
}

// An interruption during the copy run: the copies made before it stay whole, no further match
// is copied, no private directory and no part of a copy stays behind, and the terminal is in its
// normal mode. The second copy writes a part, then is slow, so that the interruption always
// meets it halfway.
TEST(FaultTest, AnInterruptionDuringTheRunTakesNoFurtherCopy) {
  struct Interruption {
    std::string_view what;
    int signal_number;
    bool typed;                 // Ctrl+C at the terminal, else a signal to the program alone.
    bool copy_under_way_stays;  // Whether the copy that the interruption meets stands whole.
    std::string_view slow_seconds;
  };
  const Interruption interruptions[] = {
      // Ctrl+C reaches the copy command as well, so the copy under way breaks off.
      {"Ctrl+C", SIGINT, true, false, "20"},
      // A signal to the program alone is passed on to the copy command: the copy under way,
      // which would never take its name, breaks off as well.
      {"SIGTERM", SIGTERM, false, false, "20"},
      {"SIGHUP", SIGHUP, false, false, "20"},
      {"SIGUSR1", SIGUSR1, false, false, "20"},
      {"SIGALRM", SIGALRM, false, false, "20"},
      {"a real-time signal", SIGRTMIN + 1, false, false, "20"},
  };
  for (const Interruption& interruption : interruptions) {
    SCOPED_TRACE(interruption.what);
    // The shim writes down the names in the order of the copies, which is the directory's.
    CpShim shim(
        "echo \"$name\" >> \"$state/order\"\n"
        "[ \"$(wc -l < \"$state/order\")\" = 2 ] && { printf 'par' > \"$private\"; "
        ": > \"$state/slow\"; sleep " +
        std::string(interruption.slow_seconds) + "; }");
    TempFolder work;
    StreamFiles streams;
    const std::map<std::string, std::string> files = {
        {"a.txt", std::string(5000, 'a')}, {"b.txt", "bb"}, {"c.txt", "ccc"}};
    for (const auto& [name, content] : files) work.WriteFile("src/" + name, content);
    work.MakeDirectory("dst");
    PtySession session;
    ASSERT_TRUE(session.Start({.command = {NativeProgram()},
                               .directory = work.Path().string(),
                               .environment = {shim.PathVariable()},
                               .input_file = streams.Input({"src", "dst", ""})}));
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
    std::istringstream order(ReadFile(shim.State() / "order"));
    std::string first, under_way;
    ASSERT_TRUE(std::getline(order, first) && std::getline(order, under_way));
    // The progress lines of the first copy and of the one under way: the third match was never
    // begun.
    std::istringstream screen(session.Screen());
    std::vector<std::string> progress;
    for (std::string line; std::getline(screen, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(" >>> ") != std::string::npos) progress.push_back(line);
    }
    EXPECT_EQ(progress, (std::vector<std::string>{first + " >>> dst/" + first + "  ",
                                                  under_way + " >>> dst/" + under_way + "  "}));
    Tree after = {{"src", "<dir>"}, {"dst", "<dir>"}, {"dst/" + first, files.at(first)}};
    for (const auto& [name, content] : files) after["src/" + name] = content;
    if (interruption.copy_under_way_stays) after["dst/" + under_way] = files.at(under_way);
    EXPECT_EQ(work.Tree(), after);
  }
}

// Another user waits for the private directory to appear in a destination that all may write
// to, renames it away, and puts a directory of its name in its place, full of links named like
// the source files that lead into a victim folder. The program as root copies through that: no
// victim file changes, no link stands in the destination, and each copy is exact or reported.
TEST(FaultTest, AnotherUserSwappingThePrivateDirectoryRedirectsNoCopy) {
  if (!Root()) GTEST_SKIP() << "needs root, to run the attacker as another user";
  constexpr int kFiles = 100;
  TempFolder work;
  Tree source;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "s" + std::to_string(1000 + i).substr(1) + ".txt";
    source[name] = "copy of " + name;
    work.WriteFile("src/" + name, source[name]);
    work.WriteFile("victim/" + name, "victim");
  }
  work.MakeDirectory("dst");
  fs::permissions(work.Path() / "dst", fs::perms::all);  // Without the sticky bit.
  // The first copy waits until the swap is done, so that every copy meets it.
  CpShim shim(
      "[ -e \"$state/started\" ] || { : > \"$state/started\"; i=0; "
      "while [ ! -e \"$state/swapped\" ] && [ $i -lt 1000 ]; do sleep 0.01; "
      "i=$((i + 1)); done; }");
  fs::permissions(shim.State(), fs::perms::all);
  const std::string attack =
      "cd \"$1\" || exit 1\n"
      "while :; do for p in .veltram-*; do [ -d \"$p\" ] && break 2; done; sleep 0.01; done\n"
      "mv \"$p\" stolen && mkdir \"$p\" || exit 1\n"
      "for f in \"$2\"/*; do ln -s \"$f\" \"$p/${f##*/}\"; done\n"
      ": > \"$3/swapped\"\n";
  std::vector<std::string> attacker = Unprivileged();
  for (std::string argument :
       {std::string("sh"), std::string("-c"), attack, std::string("sh"),
        (work.Path() / "dst").string(), (work.Path() / "victim").string(), shim.State().string()}) {
    attacker.push_back(argument);
  }
  Helper helper(attacker);
  ASSERT_TRUE(helper.Started());
  Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.environment = {shim.PathVariable()}});
  ASSERT_TRUE(fs::exists(shim.State() / "swapped")) << "the attack did not happen";

  Tree tree = work.Tree();
  std::vector<std::string> lines = RunLines(run.output);
  int reported = 0;
  for (const auto& [name, content] : source) {
    SCOPED_TRACE(name);
    EXPECT_EQ(tree["victim/" + name], "victim");
    bool failed = std::count(lines.begin(), lines.end(), "ERROR: " + name + " was not copied!");
    reported += failed;
    if (!failed) {
      EXPECT_EQ(tree["dst/" + name], content);
      EXPECT_FALSE(fs::is_symlink(work.Path() / "dst" / name));
    }
  }
  EXPECT_EQ(run.status, reported > 0 ? 2 : 0);
  for (const fs::directory_entry& entry : fs::directory_iterator(work.Path() / "dst")) {
    EXPECT_FALSE(entry.is_symlink()) << entry.path();
  }
}

// Two files in the source and an empty destination: what most of the tests below start from,
// the tree once both are copied, and the lines of their run.
void MakeTwoFiles(const TempFolder& work) {
  work.WriteFile("src/a.txt", "a");
  work.WriteFile("src/b.txt", "bb");
  work.MakeDirectory("dst");
}
// A cp stand-in's script that notes each copy's name and, at the first copy, removes every other
// file of the source and runs `make` for each ("$f" its path), as a swap after the listing.
std::string SwapOtherSources(const TempFolder& work, std::string_view make) {
  return "echo \"$name\" >> \"$state/calls\"\n"
         "[ \"$(wc -l < \"$state/calls\")\" = 1 ] && for f in '" +
         (work.Path() / "src").string() + "'/*; do [ \"${f##*/}\" = \"$name\" ] || " +
         "{ rm \"$f\" && " + std::string(make) + "; }; done";
}
const Tree kTwoFilesCopied = {{"src", "<dir>"}, {"src/a.txt", "a"}, {"src/b.txt", "bb"},
                              {"dst", "<dir>"}, {"dst/a.txt", "a"}, {"dst/b.txt", "bb"}};
const std::vector<std::string> kTwoFilesLines = {"a.txt >>> dst/a.txt  ", "b.txt >>> dst/b.txt  "};

// Checks that a run from the two files ended well: both copied, each with its line.
void ExpectTwoFilesCopied(const Outcome& run, const TempFolder& work) {
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(RunLines(run.output), kTwoFilesLines);
  EXPECT_EQ(work.Tree(), kTwoFilesCopied);
}

// A source entry that another process puts something else in place of after the listing: that
// match gets an ERROR line, no copy command is started for it, and the run ends at once. The
// first copy makes the swap of every other match, so that whatever the order of the directory,
// one match is copied whole and one meets the swap.
TEST(FaultTest, ASourceEntryThatIsNoLongerAFileIsReported) {
  struct Swap {
    std::string_view what;
    std::string_view make;  // Makes "$f" anew.
  };
  const Swap swaps[] = {
      {"a FIFO", "mkfifo \"$f\""},
      {"a link to /dev/zero", "ln -s /dev/zero \"$f\""},
      {"a directory", "mkdir \"$f\""},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.what);
    TempFolder work;
    MakeTwoFiles(work);
    CpShim shim(SwapOtherSources(work, swap.make));
    auto started = std::chrono::steady_clock::now();
    // A copy that reads the device anyway stops at the size limit, not at a full disk.
    Outcome run = RunWithEnter(work, {"src", "dst", ""},
                               {.environment = {shim.PathVariable()}, .file_size_limit = 1 << 20});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(run.status, 2);
    std::string copied = ReadFile(shim.State() / "calls");
    ASSERT_EQ(std::count(copied.begin(), copied.end(), '\n'), 1) << "cp was started for " << copied;
    copied.pop_back();
    std::string swapped = copied == "a.txt" ? "b.txt" : "a.txt";
    EXPECT_EQ(RunLines(run.output), Sorted({"a.txt >>> dst/a.txt  ", "b.txt >>> dst/b.txt  ",
                                            "ERROR: " + swapped + " was not copied!"}));
    // The source now holds what can't be read as a file: only the destination is looked at.
    EXPECT_EQ(ReadFile(work.Path() / "dst" / copied), copied == "a.txt" ? "a" : "bb");
    std::vector<std::string> destination;
    for (const fs::directory_entry& entry : fs::directory_iterator(work.Path() / "dst")) {
      destination.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(destination, std::vector<std::string>{copied});
  }
}

// A search that can't start is no success: after ENTER one ERROR line and status 2. An existing
// file given as the source holds no matches, which is no failure.
TEST(FaultTest, ASearchThatCannotStartIsReported) {
  struct Case {
    std::string_view what;
    std::vector<std::string> through;  // What the program is started through.
    std::function<void(const TempFolder&)> before_enter;
    std::string_view after_start;
    int status;
    Tree after;  // The folder afterwards: nothing copied.
    std::string program = NativeProgram();
  };
  const Tree untouched = {{"src", "<dir>"}, {"src/a.txt", "a"}, {"dst", "<dir>"}};
  const std::string failed = "ERROR: Source directory src could not be read!\n";
  const Case cases[] = {
      {"a folder that may be searched but not read", Unprivileged(),
       [](const TempFolder& work) {
         fs::permissions(work.Path() / "src", fs::perms::owner_write | fs::perms::owner_exec |
                                                  fs::perms::group_exec | fs::perms::others_exec);
       },
       failed, 2, untouched, ProgramForEveryone()},
      // Descriptors 0, 1 and 2 and the terminal: none is left for the folder. Whatever the
      // test runner left open on descriptor 3 is closed first.
      {"the descriptor limit",
       {"bash", "-c", "exec 3>&-; ulimit -n 4 && exec \"$0\""},
       {},
       failed,
       2,
       untouched},
      {"a folder removed while the summary waits",
       {},
       [](const TempFolder& work) { fs::remove_all(work.Path() / "src"); },
       failed,
       2,
       {{"dst", "<dir>"}}},
      {"a folder replaced by a file while the summary waits",
       {},
       [](const TempFolder& work) {
         fs::remove_all(work.Path() / "src");
         work.WriteFile("src", "file");
       },
       "",
       0,
       {{"src", "file"}, {"dst", "<dir>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder work;
    work.WriteFile("src/a.txt", "a");
    work.MakeDirectory("dst");
    Outcome run = RunWithEnter(
        work, {"src", "dst", ""}, {.command = c.through},
        [&](PtySession&) {
          if (c.before_enter) c.before_enter(work);
        },
        c.program);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, DialogueInFile("src/*.*", "dst/") + kStart + std::string(c.after_start))
        << run.errors;
    if (fs::is_directory(work.Path() / "src"))
      fs::permissions(work.Path() / "src", fs::perms::owner_all);
    EXPECT_EQ(work.Tree(), c.after);
  }
  // A file given as the source from the start.
  TempFolder work;
  work.WriteFile("src", "file");
  work.MakeDirectory("dst");
  Outcome run = RunWithEnter(work, {"src", "dst", ""});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, DialogueInFile("src/*.*", "dst/") + kStart);
  EXPECT_EQ(work.Tree(), (Tree{{"src", "file"}, {"dst", "<dir>"}}));
}

// What a folder that the program's user can't enter or read comes to, and why it says so on
// standard error: a source beyond one that can't be entered is refused as the system finds it,
// and a source folder that can't be read fails its search, each with the system's reason.
TEST(FaultTest, AFolderThatCannotBeEnteredOrReadSaysWhy) {
  struct Case {
    std::string_view what;
    std::string source;
    std::function<void(const TempFolder&)> lock;
    std::string output;
    std::string errors;
    int status;
  };
  const Case cases[] = {
      {"a source inside a folder that can't be entered", "locked/src",
       [](const TempFolder& work) { fs::permissions(work.Path() / "locked", fs::perms::none); },
       WithEcho(kBanner + kAskSource + kSourceMissing, {}, false),
       "veltram: 'locked/src': Permission denied\n", 1},
      {"a source folder that may be entered but not read", "src",
       [](const TempFolder& work) {
         fs::permissions(work.Path() / "src",
                         fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
       },
       DialogueInFile("src/*.*", "dst/") + kStart +
           "ERROR: Source directory src could not be read!\n",
       "veltram: src: can't read the folder: Permission denied\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder work;
    work.WriteFile("locked/src/a.txt", "a");
    work.WriteFile("src/a.txt", "a");
    work.MakeDirectory("dst");
    c.lock(work);
    Outcome run = RunWithEnter(work, {c.source, "dst", ""}, {.command = Unprivileged()});
    fs::permissions(work.Path() / "locked", fs::perms::owner_all);
    fs::permissions(work.Path() / "src", fs::perms::owner_all);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(work.Tree().count("dst/a.txt"), 0u);
  }
}

// A listing of the source folder that breaks after its first entries, as a disk or a share that
// fails does: the search fails whole, with its line and the system's reason, and nothing is copied,
// never a run cut short in silence.
TEST(FaultTest, AListingThatBreaksMidwayFailsTheSearch) {
  if (!Root()) GTEST_SKIP() << "needs root, to mount a file system in user space";
  TempFolder work;
  work.MakeDirectory("src");
  work.MakeDirectory("dst");
  BrokenListing listing((work.Path() / "src").string(), {"a.txt", "b.txt"});
  if (!listing.Started()) GTEST_SKIP() << "no file system in user space can be mounted here";
  Outcome run = RunWithEnter(work, {"src", "dst", ""});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, DialogueInFile("src/*.*", "dst/") + kStart +
                            "ERROR: Source directory src could not be read!\n");
  EXPECT_EQ(run.errors, "veltram: src: can't read the folder: Input/output error\n");
  EXPECT_TRUE(fs::is_empty(work.Path() / "dst"));
}

// What the program inherits from the one that started it leaves the run as it is: a hang-up
// that nohup ignores, for the program at the key and during the run and for each cp, and
// SIGCHLD ignored, under which each copy's end must still be awaited.
TEST(FaultTest, InheritedSignalActionsLeaveTheRunWhole) {
  struct Inherited {
    std::string_view what;
    std::vector<std::string> through;
    std::string_view script;  // Run by each cp.
    int signal_at_key;        // Sent to the program while it waits for the key, or 0.
  };
  const Inherited cases[] = {
      {"nohup", {"nohup"}, "kill -HUP $PPID; kill -HUP $$", SIGHUP},
      {"SIGCHLD ignored", {"env", "--ignore-signal=CHLD"}, "", 0},
  };
  for (const Inherited& c : cases) {
    SCOPED_TRACE(c.what);
    CpShim shim(c.script);
    TempFolder work;
    MakeTwoFiles(work);
    Outcome run = RunWithEnter(work, {"src", "dst", ""},
                               {.command = c.through, .environment = {shim.PathVariable()}},
                               [&](PtySession& session) {
                                 if (c.signal_at_key != 0) session.Signal(c.signal_at_key);
                               });
    ExpectTwoFilesCopied(run, work);
  }
}

// Output that can't be written, to a full device or to a reader that has gone: the run goes on
// with the copies confirmed, its status is what the copies make it, and standard error says
// once, at the end, that output was lost.
TEST(FaultTest, LostOutputLeavesTheRunWholeAndIsReportedOnce) {
  struct Sink {
    std::string_view what;
    std::vector<std::string> through;
    std::optional<std::string> output_file;
  };
  const Sink sinks[] = {
      {"a full device", {}, "/dev/full"},
      {"a reader that has gone", {"bash", "-c", "\"$0\" | true; exit \"${PIPESTATUS[0]}\""}, {}},
  };
  for (const Sink& sink : sinks) {
    SCOPED_TRACE(sink.what);
    TempFolder work;
    MakeTwoFiles(work);
    Outcome run = RunWithEnter(work, {"src", "dst", ""},
                               {.command = sink.through, .output_file = sink.output_file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors,
              "veltram: standard output could not be written; some of the program's output is "
              "lost\n");
    EXPECT_EQ(work.Tree(), kTwoFilesCopied);
  }
}

// A destination that may be written into and passed through but not listed takes every copy.
TEST(FaultTest, ADropBoxDestinationTakesEveryCopy) {
  TempFolder work;
  MakeTwoFiles(work);
  const fs::perms write_and_search = fs::perms::owner_write | fs::perms::owner_exec |
                                     fs::perms::group_write | fs::perms::group_exec |
                                     fs::perms::others_write | fs::perms::others_exec;
  fs::permissions(work.Path() / "dst", write_and_search);
  Outcome run =
      RunWithEnter(work, {"src", "dst", ""}, {.command = Unprivileged()}, {}, ProgramForEveryone());
  fs::permissions(work.Path() / "dst", fs::perms::owner_all);
  ExpectTwoFilesCopied(run, work);
}

// A file that the program's user may not read, there or as the match, can't be compared: that
// match is neither copied nor taken for one already there; its line says so, standard error says
// why, and the status is 2. The run goes on with the next match.
TEST(FaultTest, AFileThatCannotBeReadForTheComparisonIsAFailureOfItsMatch) {
  if (!Root()) GTEST_SKIP() << "needs another user, from whom a file can be kept";
  for (std::string unreadable : {"dst/a.txt", "src/a.txt"}) {
    SCOPED_TRACE(unreadable);
    EndToEndCase c = {.name = unreadable,
                      .arguments = {"--skip-identical"},
                      .before = {{"src/a.txt", "same"}, {"src/b.txt", "b"}, {"dst/a.txt", "same"}},
                      .answers = {"src", "dst", ""},
                      .keys = {"\r"},
                      .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                                "ERROR: a.txt was not copied!\n" + Copied("b.txt", "dst{SEP}b.txt"),
                      .errors = "veltram: a.txt: can't read " + unreadable +
                                " to compare it: Permission denied\n",
                      .status = 2,
                      .added = {{"dst/b.txt", "b"}}};
    Target target = NativeTarget();
    target.command = Unprivileged();
    target.command.push_back(ProgramForEveryone());
    target.adapt = [unreadable](Launch& launch) {
      fs::path work = launch.directory;
      fs::permissions(work / unreadable, fs::perms::owner_read | fs::perms::owner_write);
      fs::permissions(work / "dst", fs::perms::all);
    };
    RunCase(c, Mode::kFileToFile, target);
  }
}

// The screen is cleared only on a terminal whose kind is known and can take the codes.
TEST(FaultTest, ClearsTheScreenOnlyWhereTheTerminalTakesTheCodes) {
  struct Kind {
    std::string_view what;
    std::vector<std::string> through;
    bool cleared;
  };
  const Kind kinds[] = {
      {"xterm", {"env", "TERM=xterm"}, true},
      {"dumb", {"env", "TERM=dumb"}, false},
      {"empty", {"env", "TERM="}, false},
      {"unset", {"env", "-u", "TERM"}, false},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    TempFolder work;
    work.MakeDirectory("src");
    work.MakeDirectory("dst");
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.command = kind.through});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen.find("\x1b[H\x1b[2J") != std::string::npos, kind.cleared);
    EXPECT_EQ(run.screen.find('\x1b') != std::string::npos, kind.cleared);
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
const std::vector<EndToEndCase>& LimitCases() {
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

  static const std::vector<EndToEndCase> cases = {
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
  return cases;
}

class LimitTest : public testing::TestWithParam<CaseParam> {};

TEST_P(LimitTest, Runs) {
  RunCase(LimitCases()[std::get<0>(GetParam())], std::get<1>(GetParam()), NativeTarget());
}

// Typed at the terminal, and from a file to a file: the answers' two ways in and the output's two
// ways out.
constexpr Mode kLimitModes[] = {Mode::kTypedToTerminal, Mode::kFileToFile};

INSTANTIATE_TEST_SUITE_P(AtTheLimit, LimitTest, CaseParams(LimitCases, kLimitModes),
                         CaseTestNames(LimitCases));

// The copy command's own faults: where each copy goes when the destination changes under the run,
// what stays behind, and why a copy failed, as standard error says it.

// Runs `command` through the shell, quiet; true when it ended with status 0.
bool Shell(const std::string& command) {
  return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

// A file system mounted on a folder of its own for as long as it is in scope: a tmpfs with
// `options`, or, with `image_command`, a loop image made and mounted by that shell command
// ("$image", "$loop" and "$folder" are set for it).
// True when this test may mount a file system: as root, where the machine allows it.
bool CanMount() {
  static const bool can = [] {
    if (!Root()) return false;
    TempFolder probe;
    probe.MakeDirectory("m");
    std::string folder = (probe.Path() / "m").string();
    return Shell("mount -t tmpfs -o size=4k tmpfs '" + folder + "' && umount '" + folder + "'");
  }();
  return can;
}

class Mounted {
 public:
  static Mounted Tmpfs(const std::string& options) {
    Mounted mounted;
    mounted.mounted_ =
        Shell("mount -t tmpfs -o " + options + " tmpfs '" + mounted.Folder().string() + "'");
    return mounted;
  }
  static Mounted Image(const std::string& make_and_mount) {
    Mounted mounted;
    std::string image = (mounted.place_->Path() / "image").string();
    mounted.mounted_ =
        Shell("truncate -s 16M '" + image + "' && loop=$(losetup -f --show '" + image +
              "') && echo \"$loop\" > '" + image + ".loop' && image='" + image + "' folder='" +
              mounted.Folder().string() + "' && " + make_and_mount);
    mounted.loop_ = ReadFile(image + ".loop");
    if (!mounted.loop_.empty() && mounted.loop_.back() == '\n') mounted.loop_.pop_back();
    return mounted;
  }
  Mounted(Mounted&& other) noexcept
      : place_(std::move(other.place_)), mounted_(other.mounted_), loop_(other.loop_) {
    other.mounted_ = false;
    other.loop_.clear();
  }
  ~Mounted() {
    if (mounted_) Shell("umount '" + Folder().string() + "'");
    if (!loop_.empty() && loop_ != "<missing>") Shell("losetup -d '" + loop_ + "'");
  }

  bool Ok() const { return mounted_; }
  /// The folder it is mounted on, and its entries.
  std::filesystem::path Folder() const { return place_->Path() / "dst"; }
  Tree Entries() const {
    Tree entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder())) {
      entries[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return entries;
  }

 private:
  Mounted() : place_(std::make_unique<TempFolder>()) { place_->MakeDirectory("dst"); }
  std::unique_ptr<TempFolder> place_;
  bool mounted_ = false;
  std::string loop_;
};

// The lines of `text`, sorted: what the run writes in the order of the directory.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return Sorted(lines);
}

// The progress line and the ERROR line of a match `name` that was not copied into `destination`.
std::vector<std::string> NotCopied(const std::string& name, const std::string& destination) {
  return {name + " >>> " + destination + name + "  ", "ERROR: " + name + " was not copied!"};
}

// After the run's first copy, the destination's path is made to lead to a folder that the
// program's user alone may enter, by a link put in its place: the copy under way when that
// happens, and every match after it, fails with its reason, status 2, and nothing is written
// into that folder or anywhere else but the first copy into the destination held.
TEST(FaultTest, ADestinationSwappedForALinkMidRunTakesNoFurtherCopy) {
  TempFolder work;
  work.WriteFile("src/a.txt", "a");
  work.WriteFile("src/b.txt", "bb");
  work.WriteFile("src/c.txt", "ccc");
  work.MakeDirectory("victim");
  fs::permissions(work.Path() / "victim", fs::perms::owner_all);
  work.MakeDirectory("dst");
  // The second cp finds the swap done.
  CpShim shim(
      "echo \"$name\" >> \"$state/calls\"\n"
      "[ \"$(wc -l < \"$state/calls\")\" = 2 ] && mv \"$destination\" \"$destination.moved\" && "
      "ln -s victim \"$destination\"");
  Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.environment = {shim.PathVariable()}});
  EXPECT_EQ(run.status, 2);
  std::vector<std::string> calls = SortedLines(ReadFile(shim.State() / "calls"));
  ASSERT_EQ(calls.size(), 2u) << "cp started for another copy after the swap";
  std::string first = ReadFile(shim.State() / "calls").substr(0, 5);
  std::string second = first == calls[0] ? calls[1] : calls[0];
  std::string last;
  for (std::string name : {"a.txt", "b.txt", "c.txt"}) {
    if (name != first && name != second) last = name;
  }
  std::vector<std::string> lines = {first + " >>> dst/" + first + "  "};
  for (const std::string& name : {second, last}) {
    for (std::string line : NotCopied(name, "dst/")) lines.push_back(line);
  }
  EXPECT_EQ(RunLines(run.output), Sorted(lines));
  EXPECT_EQ(run.errors, "veltram: " + second + ": can't give the copy the name dst/" + second +
                            ": the destination folder was moved or replaced\n"
                            "veltram: " +
                            last +
                            ": can't open the destination folder dst/: the destination folder was "
                            "moved or replaced\n");
  EXPECT_EQ(work.Tree(), (Tree{{"src", "<dir>"},
                               {"src/a.txt", "a"},
                               {"src/b.txt", "bb"},
                               {"src/c.txt", "ccc"},
                               {"victim", "<dir>"},
                               {"dst", "-> victim"},
                               {"dst.moved", "<dir>"},
                               {"dst.moved/" + first, first == "a.txt"   ? "a"
                                                      : first == "b.txt" ? "bb"
                                                                         : "ccc"}}));
}

// A strict umask of an ordinary user: the copies are made as a plain cp into the same folder
// would make them, and nothing stays behind.
TEST(FaultTest, AStrictUmaskTakesEveryCopy) {
  for (std::string mask : {"0222", "0277"}) {
    SCOPED_TRACE(mask);
    TempFolder work;
    MakeTwoFiles(work);
    fs::permissions(work.Path() / "dst", fs::perms::all);
    std::vector<std::string> through = Unprivileged();
    for (std::string part :
         {std::string("sh"), std::string("-c"), "umask " + mask + " && exec \"$0\""}) {
      through.push_back(part);
    }
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.command = through});
    ExpectTwoFilesCopied(run, work);
    EXPECT_EQ(run.errors, "");
  }
}

// Why a copy failed, in one line on standard error that names the file, the step and the
// system's reason; cp's own message, where it failed itself, names the copy by its real name.
// Standard output keeps its ERROR line, and nothing stays behind.
TEST(FaultTest, AFailedCopySaysWhyOnStandardError) {
  struct Case {
    std::string_view what;
    bool needs_root;  // To mount a file system, or to be another user.
    std::function<std::string(const TempFolder&)> make;  // Gives the options of a tmpfs
                                                         // destination, or "" for dst itself.
    std::vector<std::string> through;
    std::string errors;  // DST stands for the destination as typed.
  };
  const Case cases[] = {
      {"a read-only destination",
       true,
       [](const TempFolder&) { return std::string("ro"); },
       {},
       "veltram: a.txt: can't make a private directory in DST: Read-only file system\n"},
      {"no right to write into the destination", false,
       [](const TempFolder& work) {
         fs::permissions(work.Path() / "dst", fs::perms::owner_read | fs::perms::owner_exec |
                                                  fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
         return std::string();
       },
       Unprivileged(),
       "veltram: a.txt: can't make a private directory in DST: Permission denied\n"},
      {"a full disk",
       true,
       [](const TempFolder& work) {
         work.WriteFile("src/a.txt", std::string(70000, 'a'));
         return std::string("size=16k");
       },
       {},
       "cp: error writing 'a.txt': No space left on device\n"
       "veltram: a.txt: can't copy it to DSTa.txt: the copy command failed\n"},
      {"the descriptor limit",
       false,
       [](const TempFolder&) { return std::string(); },
       {"bash", "-c", "exec 3>&-; ulimit -n 6 && exec \"$0\""},
       "veltram: a.txt: can't open src/a.txt for copying: Too many open files\n"},
      {"a source that can't be read", false,
       [](const TempFolder& work) {
         fs::permissions(work.Path() / "src/a.txt", fs::perms::none);
         fs::permissions(work.Path() / "dst", fs::perms::all);
         return std::string();
       },
       Unprivileged(), "veltram: a.txt: can't open src/a.txt for copying: Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A full disk is a small file system of its own, which only root may mount, and only where
    // the machine lets it (not in every container).
    if (c.needs_root && !CanMount()) continue;
    TempFolder work;
    work.WriteFile("src/a.txt", "a");
    work.MakeDirectory("dst");
    std::string options = c.make(work);
    std::optional<Mounted> mounted;
    std::string destination = "dst/";
    if (!options.empty()) {
      mounted.emplace(Mounted::Tmpfs(options));
      ASSERT_TRUE(mounted->Ok());
      destination = mounted->Folder().string() + "/";
    }
    const Tree before = work.Tree();
    Outcome run = RunWithEnter(work, {"src", destination, ""}, {.command = c.through});
    fs::permissions(work.Path() / "src/a.txt", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(RunLines(run.output), Sorted(NotCopied("a.txt", destination)));
    std::string errors = c.errors;
    if (std::size_t at = errors.find("DST"); at != std::string::npos) {
      errors.replace(at, 3, destination);
    }
    EXPECT_EQ(run.errors, errors);
    EXPECT_EQ(work.Tree(), before);
    if (mounted) {
      EXPECT_EQ(mounted->Entries(), Tree{});
    }
  }
}

// A source entry that another process removes, or puts a folder in place of, after the listing:
// that match's line on standard error says so, and no cp is started for it.
TEST(FaultTest, ASourceSwappedAfterTheListingSaysWhy) {
  struct Swap {
    std::string_view what;
    std::string_view make;  // Makes "$f" anew, or leaves it removed.
    std::string_view reason;
  };
  const Swap swaps[] = {
      {"removed", ":", "No such file or directory"},
      {"a folder", "mkdir \"$f\"", "it is no longer the plain file that was listed"},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.what);
    TempFolder work;
    MakeTwoFiles(work);
    CpShim shim(SwapOtherSources(work, swap.make));
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.environment = {shim.PathVariable()}});
    EXPECT_EQ(run.status, 2);
    std::string copied = ReadFile(shim.State() / "calls");
    ASSERT_EQ(copied.size(), 6u) << "cp was started for " << copied;
    copied.pop_back();
    std::string swapped = copied == "a.txt" ? "b.txt" : "a.txt";
    EXPECT_EQ(run.errors, "veltram: " + swapped + ": can't open src/" + swapped +
                              " for copying: " + std::string(swap.reason) + "\n");
  }
}

// A private directory that can't be removed, in an append-only destination: the copies are
// made, and standard error says once where the directory stays.
TEST(FaultTest, APrivateDirectoryThatCannotBeRemovedIsReported) {
  TempFolder work;
  MakeTwoFiles(work);
  if (!Shell("chattr +a '" + (work.Path() / "dst").string() + "'")) {
    GTEST_SKIP() << "no append-only folders here";
  }
  Outcome run = RunWithEnter(work, {"src", "dst", ""});
  Shell("chattr -a '" + (work.Path() / "dst").string() + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(RunLines(run.output), kTwoFilesLines);
  std::string left;
  for (const fs::directory_entry& entry : fs::directory_iterator(work.Path() / "dst")) {
    std::string name = entry.path().filename().string();
    if (name.rfind(".veltram-", 0) == 0) left = "dst/" + name;
  }
  ASSERT_NE(left, "");
  EXPECT_EQ(run.errors, "veltram: " + left +
                            ": can't remove the program's private directory: Operation not "
                            "permitted\n");
  Tree expected = kTwoFilesCopied;
  expected[left] = "<dir>";
  EXPECT_EQ(work.Tree(), expected);
}

// File systems that give every entry one owner, another user (a stick mounted for the user at
// the desk), and root copies onto them. exFAT holds no links, so nothing there leads elsewhere,
// and every copy is made; NTFS can hold them, so that user could lead a copy anywhere: each file
// is refused with its reason. Nothing stays behind on either.
TEST(FaultTest, AFileSystemOfAnotherOwnerIsWrittenOnlyWhereItHoldsNoLinks) {
  if (!Root()) GTEST_SKIP() << "needs root, to mount a file system for another user";
  if (!Shell("command -v mkfs.exfat mount.exfat-fuse mkntfs ntfs-3g losetup && test -c /dev/fuse "
             "&& losetup -f")) {
    GTEST_SKIP() << "needs FUSE, a free loop device, exfat-fuse, exfatprogs and ntfs-3g";
  }
  struct Kind {
    std::string_view what;
    std::string_view make_and_mount;
    bool copied;
  };
  const Kind kinds[] = {
      {"exFAT",
       "mkfs.exfat \"$loop\" && mount.exfat-fuse -o uid=1000,gid=1000 \"$loop\" \"$folder\"", true},
      {"NTFS", "mkntfs -F -q \"$loop\" && ntfs-3g -o uid=1000,gid=1000 \"$loop\" \"$folder\"",
       false},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    Mounted stick = Mounted::Image(std::string(kind.make_and_mount));
    if (!stick.Ok()) {
      ADD_FAILURE() << "can't mount " << kind.what << " on a loop device";
      continue;
    }
    TempFolder work;
    work.WriteFile("src/a.txt", "a");
    work.WriteFile("src/b.txt", "b");
    const std::string destination = stick.Folder().string() + "/";
    Outcome run = RunWithEnter(work, {"src", destination, ""});
    if (kind.copied) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(RunLines(run.output), Sorted({"a.txt >>> " + destination + "a.txt  ",
                                              "b.txt >>> " + destination + "b.txt  "}));
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(stick.Entries(), (Tree{{"a.txt", "a"}, {"b.txt", "b"}}));
    } else {
      // Each file keeps its ERROR line; why is said once, for the first file that met it.
      EXPECT_EQ(run.status, 2);
      std::vector<std::string> lines = NotCopied("a.txt", destination);
      for (std::string line : NotCopied("b.txt", destination)) lines.push_back(line);
      EXPECT_EQ(RunLines(run.output), Sorted(lines));
      EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
      EXPECT_NE(run.errors.find(": can't make a private directory in " + destination +
                                ": its file system makes every file another user's, who could "
                                "send a copy elsewhere; no file is copied there\n"),
                std::string::npos)
          << run.errors;
      EXPECT_EQ(stick.Entries(), Tree{});
    }
  }
}

// cp starts inside the private directory, but a relative entry of PATH still means the folder
// that the program was started in, as it does for every other command the user runs there: the
// cp found there is the one started, and nothing below the private directory could be.
TEST(FaultTest, ARelativeEntryOfPathIsReadFromTheFolderTheProgramStartedIn) {
  TempFolder work;
  work.WriteFile("src/a.txt", "a");
  work.MakeDirectory("dst");
  work.WriteFile("tools/cp",
                 "#!/bin/sh\necho started > \"$0.log\"\nexec '" + RealCp() + "' \"$@\"\n");
  fs::permissions(work.Path() / "tools/cp", fs::perms::owner_all);
  Outcome run =
      RunWithEnter(work, {"src", "dst", ""}, {.environment = {"PATH=tools:/usr/bin:/bin"}});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(RunLines(run.output), (std::vector<std::string>{"a.txt >>> dst/a.txt  "}));
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(work.Tree(), (Tree{{"src", "<dir>"},
                               {"src/a.txt", "a"},
                               {"dst", "<dir>"},
                               {"dst/a.txt", "a"},
                               {"tools", "<dir>"},
                               {"tools/cp", work.Tree().at("tools/cp")},
                               {"tools/cp.log", "started\n"}}));
}

}  // namespace
}  // namespace veltram::test
