// The native program and its terminal when things are not as a plain start leaves them: standard
// streams closed by whoever started it, and a stop and a continue while it waits for the key.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e_cases.h"
#include "tests/harness/e2e_runner.h"
#include "tests/harness/program_run.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/temp_folder.h"

namespace veltram::test {
namespace {

using Tree = std::map<std::string, std::string>;

constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";

// `text` as the terminal shows it: each line end as CR LF.
std::string OnTerminal(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

// The summary and the question, from "ATTENTION" on, for a job with this mask and destination.
std::string SummaryOf(std::string_view mask, std::string_view destination) {
  std::string dialogue = Dialogue(mask, destination);
  return dialogue.substr(dialogue.find("\n\nATTENTION"));
}

// A start with standard streams closed, as `veltram >&-` makes it, at a terminal.
struct ClosedStreamsCase {
  std::string_view what;
  std::vector<int> closed;
  std::vector<Entry> before;
  std::optional<std::vector<std::string>> answers;  // From a file; none: the input as it is.
  std::vector<std::string> environment;
  bool enter;  // ENTER is pressed once the program waits for the key.
  std::string screen;
  int status;
  Tree after;
};

// Whatever stream is closed, the terminal opened for the key never takes its place: what would
// have gone there goes nowhere, a name never reaches the terminal unfiltered, the key is still
// read at the terminal, and an input that is closed is an input that has ended.
TEST(TerminalTest, ClosedStandardStreamsNeverLetTheTerminalStandInForThem) {
  const std::string kName = "e\x1b]0;PWNED\a.txt";
  const std::string kNameShown = "e?]0;PWNED?.txt";
  const std::string kDestination = "d\x1b[2Jst";
  const std::string kDestinationShown = "d?[2Jst";
  const ClosedStreamsCase cases[] = {
      // The progress lines, with the name, go nowhere; the summary is still shown on the
      // terminal, where the key is read, filtered as everything shown there is, and the tally on
      // standard error, the terminal, ends the run.
      {"standard output closed",
       {STDOUT_FILENO},
       {{"src/" + kName, "e"}, {kDestination + "/", ""}},
       std::vector<std::string>{"src", kDestination, ""},
       {},
       true,
       std::string(kClearScreen) + SummaryOf("src/*.*", kDestinationShown + "/") +
           "veltram: 1 copied, 0 already there, 0 not copied\n",
       0,
       {{"src", "<dir>"},
        {"src/" + kName, "e"},
        {kDestination, "<dir>"},
        {kDestination + "/" + kName, "e"}}},
      // The copy fails, and its reason, with the name, goes nowhere; the output at the terminal
      // shows the name filtered.
      {"standard error closed",
       {STDERR_FILENO},
       {{"src/" + kName, "e"}, {"dst/", ""}},
       std::vector<std::string>{"src", "dst", ""},
       {"PATH=/nonexistent"},
       true,
       std::string(kClearScreen) + WithEcho(Dialogue("src/*.*", "dst/"), {}, false) + kStart +
           Copied(kNameShown, "dst/" + kNameShown) + "ERROR: " + kNameShown + " was not copied!\n",
       2,
       {{"src", "<dir>"}, {"src/" + kName, "e"}, {"dst", "<dir>"}}},
      // No answer can come: the source is refused at once as empty, on the terminal that standard
      // error still is, and nothing typed is taken for one.
      {"standard input closed",
       {STDIN_FILENO},
       {{"src/a.txt", "a"}, {"dst/", ""}},
       std::nullopt,
       {},
       false,
       std::string(kClearScreen) + kBanner + WithEcho(kAskSource, {}, false) +
           "veltram: the source path is empty\n" + kSourceMissing,
       1,
       {{"src", "<dir>"}, {"src/a.txt", "a"}, {"dst", "<dir>"}}},
  };
  for (const ClosedStreamsCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder work;
    StreamFiles streams;
    for (const Entry& entry : c.before) {
      if (entry.path.back() == '/') {
        work.MakeDirectory(entry.path.substr(0, entry.path.size() - 1));
      } else {
        work.WriteFile(entry.path, entry.content);
      }
    }
    Launch launch = {.command = {NativeProgram()},
                     .directory = work.Path().string(),
                     .environment = c.environment,
                     .closed_streams = c.closed};
    if (c.answers) launch.input_file = streams.Input(*c.answers);
    PtySession session;
    ASSERT_TRUE(session.Start(launch));
    if (c.enter && session.WaitForRawModeSwitches(1)) session.Type("\r");
    EXPECT_EQ(session.Wait(), c.status);
    EXPECT_EQ(session.ScreenAsShown(), OnTerminal(c.screen));
    EXPECT_EQ(work.Tree(), c.after);
  }
}

// Stopped while it waits for the key and continued, the program waits for the key as before: one
// ENTER starts the copy, though the shell put the terminal back into line mode meanwhile. Stopped
// by SIGTSTP, the program gives the terminal back in its normal mode before it stops; SIGSTOP
// can't be caught, so the terminal stays as it was until the shell takes it back.
TEST(TerminalTest, OneEnterStartsTheCopyAfterAStopAndAContinueAtTheKey) {
  struct Stop {
    std::string_view what;
    int signal_number;
    bool restores_line_mode;
  };
  const Stop stops[] = {{"SIGTSTP", SIGTSTP, true}, {"SIGSTOP", SIGSTOP, false}};
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.what);
    TempFolder work;
    StreamFiles streams;
    MakeOneFile(work);
    PtySession session;
    ASSERT_TRUE(
        StartSrcToDst(session, work, streams, {.output_file = streams.Output(), .as_job = true}));
    ASSERT_TRUE(session.WaitForRawMode());
    session.Signal(stop.signal_number);
    ASSERT_TRUE(session.WaitForStop());
    if (stop.restores_line_mode) {
      EXPECT_TRUE(session.CookedMode()) << "the terminal given back in its normal mode";
    }
    // What a shell does when its job stops: it takes the terminal back in line mode.
    session.SetLineMode();
    session.Signal(SIGCONT);
    EXPECT_TRUE(session.WaitForRawMode(5000));
    session.Type("\r");
    EXPECT_EQ(session.Wait(), 0);
    EXPECT_TRUE(session.CookedMode());
    EXPECT_EQ(ReadFile(streams.Output()), WithEcho(Dialogue("src/*.*", "dst/"), {}, false) +
                                              kStart + Copied("a.txt", "dst/a.txt"));
    EXPECT_EQ(work.Tree(), kOneFileCopied);
  }
}

// The screen is cleared only on a terminal whose kind is known and can take the codes.
TEST(TerminalTest, ClearsTheScreenOnlyWhereTheTerminalTakesTheCodes) {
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

// Keys typed ahead, before the summary was shown, answer nothing: a quick typist's answers and
// ESC, typed in one go, leave the summary waiting for a key pressed once it is seen.
TEST(TerminalTest, KeysTypedBeforeTheSummaryIsShownAreDiscarded) {
  TempFolder work;
  StreamFiles streams;
  MakeOneFile(work);
  PtySession session;
  ASSERT_TRUE(session.Start({.command = {NativeProgram()},
                             .directory = work.Path().string(),
                             .output_file = streams.Output()}));
  ASSERT_TRUE(session.WaitFor(kClearScreen));
  session.Type("src\rdst\r\r\x1b");
  ASSERT_TRUE(session.WaitForRawModeSwitches(1));
  session.Type("\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_EQ(ReadFile(streams.Output()), WithEcho(Dialogue("src/*.*", "dst/"), {}, false) + kStart +
                                            Copied("a.txt", "dst/a.txt"));
  EXPECT_EQ(work.Tree(), kOneFileCopied);
}

// Started directly by a terminal's own program (tmux, screen, ssh -t, xterm -e), the program's
// process group is one that no shell controls, and the system drops a stop from the keyboard's
// signals there: the program goes on waiting for the key, and ENTER still counts.
TEST(TerminalTest, AStopThatNeverHappensLeavesTheKeyModeSet) {
  TempFolder work;
  StreamFiles streams;
  MakeOneFile(work);
  PtySession session;
  ASSERT_TRUE(StartSrcToDst(session, work, streams, {.output_file = streams.Output()}));
  ASSERT_TRUE(session.WaitForRawModeSwitches(1));
  session.Signal(SIGTSTP);
  EXPECT_TRUE(session.WaitForRawModeSwitches(2, 3000)) << "the key mode set again";
  EXPECT_FALSE(session.CookedMode());
  session.Type("\r");
  EXPECT_EQ(session.Wait(5000), 0);
  EXPECT_TRUE(session.CookedMode());
  EXPECT_EQ(work.Tree(), kOneFileCopied);
}

// An argument that looks like an option and is none ends the program before anything is read or
// written, with the argument named and where the usage is, though the answers are there.
TEST(TerminalTest, AMistypedOptionIsRefusedBeforeAnythingIsCopied) {
  struct Case {
    std::string_view argument;
    std::string errors;
  };
  const Case cases[] = {
      {"--skip-identicial", "veltram: unknown option '--skip-identicial'\nTry 'veltram --help'\n"},
      {"/Y",
       "veltram: unknown option '/Y': this program never overwrites anything, so no switch lets "
       "it\nTry 'veltram --help'\n"},
      {"-\x1b[2J", "veltram: unknown option '-?[2J'\nTry 'veltram --help'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    TempFolder work;
    StreamFiles streams;
    MakeOneFile(work);
    PtySession session;
    ASSERT_TRUE(
        StartSrcToDst(session, work, streams, {.command = {"--yes", std::string(c.argument)}}));
    EXPECT_EQ(session.Wait(), 1);
    EXPECT_EQ(session.Screen(), OnTerminal(c.errors)) << "nothing else, not even a clearing";
    EXPECT_EQ(work.Tree(), kOneFileUntouched);
  }
}

// The screen that a terminal shows after `bytes`, row by row, with no blanks at a row's end: the
// few codes that the program writes (the cursor home, the screen cleared, the line erased from
// the cursor) are obeyed; every other byte from a blank on is a character in the next column.
std::vector<std::string> Rendered(std::string_view bytes) {
  std::vector<std::string> rows(1);
  std::size_t row = 0;
  std::size_t column = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    char c = bytes[at];
    if (bytes.substr(at).starts_with("\x1b[H")) {
      row = column = 0;
      at += 2;
    } else if (bytes.substr(at).starts_with("\x1b[2J")) {
      for (std::string& each : rows) each.clear();
      at += 3;
    } else if (bytes.substr(at).starts_with("\x1b[K")) {
      if (rows[row].size() > column) rows[row].resize(column);
      at += 2;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (++row == rows.size()) rows.emplace_back();
    } else {
      if (rows[row].size() <= column) rows[row].resize(column + 1, ' ');
      rows[row][column++] = c;
    }
  }
  for (std::string& each : rows) each.erase(each.find_last_not_of(' ') + 1);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The progress of a long copy stands on the terminal only while the copy runs: once erased, the
// screen reads as it would without it, the output in a file holds none of it, and no control
// character of it is ever obeyed.
TEST(TerminalTest, TheProgressErasedLeavesTheScreenAsItWouldBeWithoutIt) {
  for (bool to_file : {false, true}) {
    SCOPED_TRACE(to_file ? "the output in a file" : "the output on the terminal");
    std::vector<std::string> screens;
    for (std::string_view how : {"progress", "plain"}) {
      TempFolder work;
      StreamFiles streams;
      PtySession session;
      Launch launch = {.command = {VELTRAM_PROGRESS_SHOWER, std::string(how)},
                       .directory = work.Path().string()};
      if (to_file) launch.output_file = streams.Output();
      ASSERT_TRUE(session.Start(launch));
      ASSERT_EQ(session.Wait(), 0);
      EXPECT_EQ(session.Screen().find("\x1b]0;"), std::string::npos) << how;
      if (how == "progress") {
        EXPECT_NE(session.Screen().find("12%  1.2 MB of 10 MB"), std::string::npos)
            << "the progress shown at the terminal";
      }
      if (to_file) {
        EXPECT_EQ(ReadFile(streams.Output()), "a.txt >>> dst/a.txt  \nb.txt >>> dst/b.txt  \n")
            << how;
      }
      screens.push_back(session.Screen());
    }
    EXPECT_EQ(Rendered(screens[0]), Rendered(screens[1]));
  }
}

}  // namespace
}  // namespace veltram::test
