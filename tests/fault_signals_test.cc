// The native program under signals: at the key, during the run, inherited from whoever started
// it, and a copy command that breaks off midway or is killed.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e_cases.h"
#include "tests/harness/cp_shim.h"
#include "tests/harness/e2e_runner.h"
#include "tests/harness/program_run.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/temp_folder.h"

namespace veltram::test {
namespace {

namespace fs = std::filesystem;

// A signal that ends the program while it waits for the key: nothing copied, nothing left
// behind, and the terminal back in its normal mode.
TEST(SignalFaultTest, ASignalAtTheKeyEndsTheProgramAndRestoresTheTerminal) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(signal_number);
    TempFolder work;
    StreamFiles streams;
    MakeOneFile(work);
    PtySession session;
    ASSERT_TRUE(StartSrcToDst(session, work, streams));
    ASSERT_TRUE(session.WaitForRawMode());
    session.Signal(signal_number);
    EXPECT_EQ(session.Wait(), 128 + signal_number);
    EXPECT_TRUE(session.CookedMode());
    EXPECT_EQ(session.Screen().find("Start copying"), std::string::npos);
    EXPECT_EQ(work.Tree(), kOneFileUntouched);
  }
}

// An interruption during the copy run: the copies made before it stay whole, no further match
// is copied, no private directory and no part of a copy stays behind, and the terminal is in its
// normal mode. The second copy writes a part, then is slow, so that the interruption always
// meets it halfway.
TEST(SignalFaultTest, AnInterruptionDuringTheRunTakesNoFurtherCopy) {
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
    // The shim writes down the names in the order of the copies, which is the directory's. The
    // mark that the copy is under way is made by flock, whose Ctrl+C is its default, and which
    // then waits for its sleep: made by the shell just before its sleep, a Ctrl+C typed at once
    // could meet the shell's child before it became sleep, which catches the signal as the shell
    // does and loses it at exec, and the copy would then go on for its whole time.
    CpShim shim(
        "echo \"$name\" >> \"$state/order\"\n"
        "[ \"$(wc -l < \"$state/order\")\" = 2 ] && { printf 'par' > \"$private\"; "
        "flock \"$state/slow\" sleep " +
        std::string(interruption.slow_seconds) + "; }");
    TempFolder work;
    StreamFiles streams;
    const std::map<std::string, std::string> files = {
        {"a.txt", std::string(5000, 'a')}, {"b.txt", "bb"}, {"c.txt", "ccc"}};
    for (const auto& [name, content] : files) work.WriteFile("src/" + name, content);
    work.MakeDirectory("dst");
    PtySession session;
    ASSERT_TRUE(StartSrcToDst(session, work, streams, {.environment = {shim.PathVariable()}}));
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

// What the program inherits from the one that started it leaves the run as it is: a hang-up
// that nohup ignores, for the program at the key and during the run and for each cp, and
// SIGCHLD ignored, under which each copy's end must still be awaited.
TEST(SignalFaultTest, InheritedSignalActionsLeaveTheRunWhole) {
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

// A copy that breaks off midway, by a failure or a signal: the match counts as not copied, no
// part of it stays, and the run goes on with every match after it. Two of the four matches
// fail, so that whatever the order of the directory, a match follows the first failure.
TEST(SignalFaultTest, AFailedCopyLeavesNothingAndTheRunGoesOn) {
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

}  // namespace
}  // namespace veltram::test
