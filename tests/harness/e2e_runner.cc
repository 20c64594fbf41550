#include "tests/harness/e2e_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/harness/temp_folder.h"
#include "tests/harness/test_paths.h"

namespace veltram::test {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view kEndOfInput = "\x04";  // Ctrl+D at the start of a line.
constexpr std::string_view kPrompt = " :\r\n\r\n";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string WithSeparator(const std::string& text, char separator) {
  return ReplaceAll(text, "{SEP}", std::string(1, separator));
}

std::string LineEnds(const std::string& text, bool crlf) {
  return crlf ? ReplaceAll(text, "\n", "\r\n") : text;
}

// Where the lines of the copy run begin in `text`: after the line "Start copying...", whatever
// ends it. npos where the run never started.
std::size_t RunStart(std::string_view text) {
  std::size_t start = text.find("Start copying...");
  if (start == std::string::npos) return start;
  std::size_t end = text.find('\n', start);
  return end == std::string::npos ? end : end + 1;
}

// `text` with the lines of its copy run sorted, and all before them as they are: compared so, the
// order of the directory makes no difference.
std::string Canonical(const std::string& text) {
  std::size_t start = RunStart(text);
  if (start == std::string::npos) return text;
  std::string out = text.substr(0, start);
  for (const std::string& line : RunLines(text)) out += line + "\n";
  return out;
}

// The summary and the question of `output`, from "ATTENTION" to the question's end; empty where
// the dialogue ends before them.
std::string Summary(const std::string& output) {
  constexpr std::string_view kFirst = "\n\nATTENTION: ";
  constexpr std::string_view kLast = "Press <ENTER> to start copying, or <ESC> to quit:\n\n";
  std::size_t first = output.find(kFirst);
  std::size_t last = output.find(kLast, first == std::string::npos ? 0 : first);
  if (first == std::string::npos || last == std::string::npos) return "";
  return output.substr(first, last + kLast.size() - first);
}

// The dialogue of `output` up to the last answer that it reads, that answer's {ECHO} included:
// what the terminal shows of it when the answers are typed there and the output goes elsewhere.
std::string Questions(const std::string& output) {
  constexpr std::string_view kEcho = "{ECHO}";
  std::size_t last = output.rfind(kEcho);
  return last == std::string::npos ? "" : output.substr(0, last + kEcho.size());
}

// True when the case confirms the summary with --yes: no key is awaited.
bool ConfirmedAhead(const EndToEndCase& c) {
  for (const std::string& argument : c.arguments) {
    if (argument == "--yes" || argument == "-y") return true;
  }
  return false;
}

void MakeEntry(const TempFolder& folder, const Entry& entry, char separator) {
  std::string path = WithSeparator(entry.path, '/');
  (void)separator;
  if (path.back() == '/') {
    folder.MakeDirectory(path.substr(0, path.size() - 1));
  } else if (entry.content.rfind("-> ", 0) == 0) {
    fs::path link = folder.Path() / path;
    fs::create_directories(link.parent_path());
    fs::create_symlink(entry.content.substr(3), link);
  } else {
    folder.WriteFile(path, entry.content);
  }
}

std::map<std::string, std::string> ExpectedTree(const EndToEndCase& c) {
  std::map<std::string, std::string> tree;
  auto add = [&tree](const Entry& entry) {
    std::string path = entry.path;
    bool folder = path.back() == '/';
    if (folder) path.pop_back();
    // Every folder on the way is an entry too.
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      tree[path.substr(0, slash)] = "<dir>";
    }
    tree[path] = folder ? "<dir>" : entry.content;
  };
  for (const Entry& entry : c.before) add(entry);
  for (const Entry& entry : c.added) add(entry);
  return tree;
}

// The line of the case named `name` in its table: the line that gives the name as it stands,
// else the one where the name was made. The compiler may place the names made in a long table at
// the table's end, so the table's own text is the surer guide.
int CaseLine(const CaseName& name) {
  std::istringstream text(ReadFile(name.file));
  const std::string given = ".name = \"" + name + "\"";
  int number = 0;
  for (std::string line; std::getline(text, line);) {
    ++number;
    if (line.find(given) != std::string::npos) return number;
  }
  return name.line;
}

}  // namespace

void ExpectShownInOrder(const std::string& screen, const std::string& output) {
  std::istringstream lines(output);
  std::size_t at = 0;
  for (std::string line; std::getline(lines, line);) {
    at = screen.find(line, at);
    ASSERT_NE(at, std::string::npos) << "not shown: " << line << "\nscreen: " << screen;
  }
}

bool Typed(Mode mode) { return mode == Mode::kTypedToTerminal || mode == Mode::kTypedToFile; }
bool ToFile(Mode mode) {
  return mode == Mode::kFileToFile || mode == Mode::kTypedToFile || mode == Mode::kWithoutTerminal;
}

std::string WithEcho(std::string text, const std::vector<std::string>& answers, bool typed) {
  std::size_t next = 0;
  for (std::size_t at = text.find("{ECHO}"); at != std::string::npos; at = text.find("{ECHO}")) {
    std::string echo;
    if (typed && next < answers.size()) echo = answers[next] + "\n";
    ++next;
    text.replace(at, 6, echo);
  }
  return text;
}

std::vector<std::string> RunLines(std::string_view output) {
  std::vector<std::string> lines;
  std::size_t start = RunStart(output);
  if (start == std::string::npos) return lines;
  std::istringstream rest{std::string(output.substr(start))};
  for (std::string line; std::getline(rest, line);) lines.push_back(line);
  return Sorted(std::move(lines));
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

Launch ForTarget(const Target& target, Launch launch) {
  launch.command.insert(launch.command.begin(), target.command.begin(), target.command.end());
  if (target.adapt) target.adapt(launch);
  return launch;
}

std::string StreamFiles::Input(const std::vector<std::string>& answers) const {
  std::string input;
  for (const std::string& answer : answers) input += answer + "\n";
  folder_.WriteFile("stdin", input);
  return (folder_.Path() / "stdin").string();
}

std::string StreamFiles::Output() const { return (folder_.Path() / "stdout").string(); }
std::string StreamFiles::Errors() const { return (folder_.Path() / "stderr").string(); }

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kTypedToTerminal:
      return "TypedToTerminal";
    case Mode::kFileToTerminal:
      return "FileToTerminal";
    case Mode::kFileToFile:
      return "FileToFile";
    case Mode::kTypedToFile:
      return "TypedToFile";
    case Mode::kWithoutTerminal:
      return "WithoutTerminal";
  }
  return "";
}

void RunWithoutTerminal(const std::vector<std::string>& command,
                        const std::vector<std::string>& environment, char separator, bool crlf) {
  TempFolder work;
  StreamFiles streams;
  work.WriteFile("src/a.txt", "a");
  work.MakeDirectory("dst");
  PtySession session;
  ASSERT_TRUE(session.Start({.command = command,
                             .directory = work.Path().string(),
                             .environment = environment,
                             .input_file = streams.Input({"src", "dst", ""}),
                             .output_file = streams.Output(),
                             .with_terminal = false}));
  EXPECT_EQ(session.Wait(), 1);
  std::string expected = Dialogue("src{SEP}*.*", "dst{SEP}") +
                         "\nERROR: No console to read the key from, aborting...\n";
  EXPECT_EQ(ReadFile(streams.Output()),
            LineEnds(WithEcho(WithSeparator(expected, separator), {}, false), crlf));
  std::map<std::string, std::string> untouched = {
      {"src", "<dir>"}, {"src/a.txt", "a"}, {"dst", "<dir>"}};
  EXPECT_EQ(work.Tree(), untouched);
}

std::string NativeProgram() {
  const char* path = std::getenv("VELTRAM_PROGRAM");
  return path ? path : "veltram";
}

Target NativeTarget() {
  Target target;
  target.command = {NativeProgram()};
  return target;
}

fs::path Win32Build() {
  const char* path = std::getenv("VELTRAM_WIN32_BUILD");
  return path ? path : "build/win32";
}

fs::path WineProgram() { return Win32Build() / "veltram.exe"; }
fs::path WineWithInput() { return Win32Build() / "tests" / "harness" / "with_input.exe"; }

std::string MissingWin32Build() {
  for (const fs::path& part : {WineProgram(), WineWithInput()}) {
    if (!fs::exists(part)) {
      return "no win32 build at " + Win32Build().string() + " (no " + part.filename().string() +
             "); make it with: cmake --preset win32 && cmake --build --preset win32";
    }
  }
  return "";
}

std::vector<std::string> WineEnvironment() {
  // The win32 build writes the settings that its own programs run under.
  std::vector<std::string> settings;
  std::istringstream lines(ReadFile(Win32Build() / "wine-environment"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) settings.push_back(line);
  }
  return settings;
}

Target WineTarget(std::function<void(Launch&)> also) {
  Target target;
  target.command = {"wine", WineProgram().string()};
  target.separator = '\\';
  target.crlf = true;
  target.windows = true;
  target.raw_terminal = false;
  target.enter = "\r";
  target.adapt = [also](Launch& launch) {
    for (const std::string& pair : WineEnvironment()) launch.environment.push_back(pair);
    // Wine gives a program a console only when standard input is the terminal: the helper
    // takes the answers from the file and leaves the console to the keys. Without a terminal
    // there is no console to leave.
    if (launch.input_file && launch.with_terminal) {
      std::vector<std::string> command = {"wine", WineWithInput().string(),
                                          WindowsPath(fs::absolute(*launch.input_file).string()),
                                          WineProgram().string()};
      // The program's own arguments, after "wine" and the program.
      command.insert(command.end(), launch.command.begin() + 2, launch.command.end());
      launch.command = std::move(command);
      launch.input_file.reset();
    }
    if (also) also(launch);
  };
  return target;
}

namespace {

// The answers of a case as the target spells its paths.
std::vector<std::string> Answers(const EndToEndCase& c, const Target& target) {
  std::vector<std::string> answers;
  for (const std::string& answer : c.answers) {
    answers.push_back(WithSeparator(answer, target.separator));
  }
  return answers;
}

// How a case starts in `work`, its standard streams redirected into `streams` as `mode` says.
Launch CaseLaunch(const EndToEndCase& c, Mode mode, const Target& target,
                  const std::vector<std::string>& answers, const TempFolder& work,
                  const StreamFiles& streams) {
  Launch launch = {.command = c.arguments,
                   .directory = work.Path().string(),
                   .environment = c.environment,
                   .error_file = streams.Errors(),
                   .with_terminal = mode != Mode::kWithoutTerminal,
                   .file_size_limit = c.file_size_limit};
  if (!Typed(mode)) launch.input_file = streams.Input(answers);
  if (ToFile(mode)) launch.output_file = streams.Output();
  return ForTarget(target, std::move(launch));
}

// Waits until the dialogue has begun; false when the program ended first. Whatever is typed
// before the screen is cleared would be wiped from it. A console that draws the screen its own
// way keeps every key press from the moment it has set the terminal raw until the program reads
// it, so there the answers are typed ahead.
bool WaitForDialogue(PtySession& session, const Target& target) {
  return target.raw_terminal ? session.WaitFor(kClearScreen) : session.WaitForRawMode();
}

// How many answers the program reads before it ends or confirms: one for each prompt it shows.
std::size_t AnswersRead(const EndToEndCase& c) {
  std::size_t count = 0;
  for (std::size_t at = c.output.find("{ECHO}"); at != std::string::npos;
       at = c.output.find("{ECHO}", at + 1)) {
    ++count;
  }
  return count;
}

// Types the answers that the program reads, each once its prompt shows, and ends the input after
// fewer. An answer that it would never read is never typed: its echo could come or not, as the
// program has ended or not. False when the program ended first.
bool TypeAnswers(PtySession& session, const std::vector<std::string>& answers, Mode mode,
                 const Target& target, std::size_t to_read) {
  if (!WaitForDialogue(session, target)) return false;
  for (std::size_t i = 0; i < to_read; ++i) {
    // At the terminal, an answer is typed once its prompt shows, wherever the output goes: the
    // questions are asked there too. With the output in a file, the next waits until the
    // terminal has echoed it: an echo still on its way when the program ends may be lost with
    // the terminal.
    if (target.raw_terminal && !session.WaitFor(kPrompt)) return false;
    if (i == answers.size()) {
      session.Type(kEndOfInput);
      break;
    }
    session.Type(answers[i] + target.enter);
    if (ToFile(mode) && target.raw_terminal && !session.WaitFor("\n")) return false;
  }
  return true;
}

// Presses the keys at the confirmation. The program's own terminal is set raw for each key that
// it waits for, so each key is pressed once the program has taken the one before and waits
// again. A console that draws the screen its own way stays raw and keeps the keys pressed ahead.
void PressKeys(PtySession& session, const std::vector<std::string>& keys, const Target& target) {
  // The program discards the keys typed before its summary shows, and a console that draws the
  // screen its own way tells nothing of when that is: the first key waits long enough for the
  // summary to have been shown.
  if (!keys.empty() && !target.raw_terminal && session.WaitForRawMode()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    bool waiting =
        target.raw_terminal ? session.WaitForRawModeSwitches(i + 1) : session.WaitForRawMode();
    if (!waiting) return;
    session.Type(keys[i]);
  }
}

// Checks the output (in its file, and as the terminal showed it) and the folders after the run.
void CompareOutcome(const EndToEndCase& c, Mode mode, const Target& target,
                    const std::vector<std::string>& answers, const PtySession& session,
                    const TempFolder& work, const StreamFiles& streams) {
  std::string output = WithSeparator(c.output, target.separator);
  std::string shown =
      c.terminal_output.empty() ? output : WithSeparator(c.terminal_output, target.separator);
  // With --yes and the output in a file, nobody at the terminal is addressed unless the answers
  // are typed there: nothing is written at it, not even the clearing of the screen.
  std::string expected_screen =
      ToFile(mode) && !Typed(mode) && ConfirmedAhead(c) ? "" : std::string(kClearScreen);
  // With the output in a file, the terminal still shows the summary and the question whenever a
  // key is awaited, so that the keys pressed answer what is seen; --yes awaits none. Wine draws
  // its console on the terminal only while standard error is there, which it never is here: its
  // summary is looked for by a test of its own.
  std::string summary_shown = ToFile(mode) && !c.keys.empty() ? Summary(shown) : "";
  if (ToFile(mode)) {
    EXPECT_EQ(Canonical(ReadFile(streams.Output())),
              Canonical(LineEnds(WithEcho(output, answers, false), target.crlf)));
    // Answers typed at the terminal are asked there: the banner and each question, and the
    // answers echoed.
    if (Typed(mode)) expected_screen += WithEcho(Questions(shown), answers, true);
    expected_screen += summary_shown;
  } else {
    expected_screen += WithEcho(shown, answers, Typed(mode));
  }
  if (mode == Mode::kWithoutTerminal) {
    EXPECT_EQ(session.Screen(), "") << "no terminal to show anything on";
  } else if (target.raw_terminal) {
    // The terminal turns each line end into CR LF.
    EXPECT_EQ(Canonical(session.ScreenAsShown()), Canonical(LineEnds(expected_screen, true)));
  }
  const std::optional<std::string>& errors =
      target.windows && c.windows_errors ? c.windows_errors : c.errors;
  if (errors) {
    EXPECT_EQ(ReadFile(streams.Errors()),
              LineEnds(WithSeparator(*errors, target.separator), target.crlf));
  }
  EXPECT_EQ(work.Tree(), ExpectedTree(c));
}

}  // namespace

void RunCase(const EndToEndCase& c, Mode mode, const Target& target) {
  // Each failure names the case and the line where the table gives it.
  testing::ScopedTrace trace(c.name.file, CaseLine(c.name),
                             "the case " + c.name + " in the mode " + ModeName(mode));
  TempFolder work;  // The program's working directory, holding the case's folders.
  StreamFiles streams;
  for (const Entry& entry : c.before) MakeEntry(work, entry, target.separator);
  std::vector<std::string> answers = Answers(c, target);

  PtySession session;
  ASSERT_TRUE(session.Start(CaseLaunch(c, mode, target, answers, work, streams)));
  if (!Typed(mode) || TypeAnswers(session, answers, mode, target, AnswersRead(c))) {
    PressKeys(session, c.keys, target);
  }
  int status = session.Wait();
  EXPECT_EQ(status, c.status) << "stderr: " << ReadFile(streams.Errors());
  CompareOutcome(c, mode, target, answers, session, work, streams);
}

namespace {

// The answer typed where a command-line case reaches the dialogue: a source that isn't there.
const std::vector<std::string> kMissingSource = {"nosuch"};

// What the program's own terminal shows of a command-line case whose output is `output`.
std::string CommandLineScreen(const CommandLineCase& c, const std::string& output,
                              bool to_terminal) {
  if (!c.dialogue) return to_terminal ? output : "";
  return std::string(kClearScreen) +
         WithEcho(to_terminal ? output : Questions(output), kMissingSource, true);
}

}  // namespace

void RunCommandLine(const CommandLineCase& c, const Target& target, bool to_terminal) {
  testing::ScopedTrace trace(
      c.name.file, CaseLine(c.name),
      "the case " + c.name + (to_terminal ? " to the terminal" : " to a file"));
  TempFolder work;
  StreamFiles streams;
  Launch launch = {
      .command = c.arguments, .directory = work.Path().string(), .error_file = streams.Errors()};
  if (!to_terminal) launch.output_file = streams.Output();
  const std::string& output = target.windows && c.windows_output ? *c.windows_output : c.output;

  PtySession session;
  ASSERT_TRUE(session.Start(ForTarget(target, std::move(launch))));
  if (c.dialogue) {
    TypeAnswers(session, kMissingSource, to_terminal ? Mode::kTypedToTerminal : Mode::kTypedToFile,
                target, kMissingSource.size());
  }
  EXPECT_EQ(session.Wait(), c.status) << "stderr: " << ReadFile(streams.Errors());

  if (!to_terminal) {
    EXPECT_EQ(ReadFile(streams.Output()),
              LineEnds(WithEcho(output, kMissingSource, false), target.crlf));
  }
  if (target.raw_terminal) {
    EXPECT_EQ(session.Screen(), LineEnds(CommandLineScreen(c, output, to_terminal), true));
  } else if (!c.dialogue && !to_terminal) {
    EXPECT_EQ(session.Screen(), "") << "an option draws nothing, and clears no screen";
  } else if (!c.dialogue) {
    ExpectShownInOrder(session.Screen(), output);
    EXPECT_EQ(session.Screen().find("Input source path"), std::string::npos);
  }
  EXPECT_TRUE(work.Tree().empty());
}

std::string CommandLineTestName(const testing::TestParamInfo<CommandLineParam>& info) {
  return CommandLineCases()[std::get<0>(info.param)].name +
         (std::get<1>(info.param) ? "_ToTerminal" : "_ToFile");
}

}  // namespace veltram::test
