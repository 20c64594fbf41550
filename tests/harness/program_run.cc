/*
 * Runs the program in a pseudo-terminal and gathers what it leaves, beside small source trees and
 * the results expected from them. A test makes its files first, then either calls RunWithEnter,
 * which starts the program, presses ENTER, waits and reads the files back into an Outcome, or
 * calls StartSrcToDst and drives the session itself. Launch carries the test's settings to
 * PtySession, and both functions overwrite its directory and input file.
 */
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/e2e_cases.h"
#include "tests/harness/e2e_runner.h"

namespace veltram::test {

namespace fs = std::filesystem;

namespace {

// What starts a command as another user.
constexpr const char* kSwitchUser = "setpriv";

// Takes the tally line of a run out of `errors` and gives it: the faults' own reasons are
// compared apart from it.
std::string TakeTally(std::string& errors) {
  // Goes line by line, each taken with its newline so that the erase leaves no blank line. After a
  // first line of three letters, end is 4 and the next line starts there.
  for (std::size_t at = 0; at < errors.size();) {
    std::size_t end = errors.find('\n', at);
    end = end == std::string::npos ? errors.size() : end + 1;
    std::string_view line = std::string_view(errors).substr(at, end - at);
    if (line.starts_with("veltram: ") && line.find(" already there, ") != std::string_view::npos) {
      // The line is a view into errors, so it is copied before the erase moves the text under it.
      std::string tally(line);
      errors.erase(at, end - at);
      return tally;
    }
    at = end;
  }
  return "";
}

}  // namespace

Outcome RunWithEnter(const TempFolder& work, const std::vector<std::string>& answers, Launch launch,
                     const std::function<void(PtySession&)>& at_key, const std::string& program) {
  StreamFiles streams;
  // The program goes last: with the command from Unprivileged() this gives setpriv, its options,
  // then the program's path.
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
  // A program that ends before it waits for a key gets no ENTER, but its status and errors are
  // still collected below.
  if (session.WaitForRawMode()) {
    if (at_key) at_key(session);
    session.Type("\r");
  }
  // The files are read only after this wait, once the program has stopped writing. A run that
  // outlasts ten seconds is killed and gives -1.
  outcome.status = session.Wait(10000);
  if (own_output) outcome.output = ReadFile(*launch.output_file);
  outcome.errors = ReadFile(streams.Errors());
  outcome.tally = TakeTally(outcome.errors);
  outcome.screen = session.Screen();
  return outcome;
}

bool StartSrcToDst(PtySession& session, const TempFolder& work, const StreamFiles& streams,
                   Launch launch) {
  // Unlike in RunWithEnter, the program goes first, so what the test put in command becomes its
  // arguments.
  launch.command.insert(launch.command.begin(), NativeProgram());
  launch.directory = work.Path().string();
  launch.input_file = streams.Input({"src", "dst", ""});
  return session.Start(launch);
}

std::string DialogueInFile(std::string_view mask, std::string_view destination) {
  return WithEcho(Dialogue(mask, destination), {}, false);
}

const std::string& ProgramForEveryone() {
  // Both statics are set once, on the first call; the folder must outlast it because later runs
  // start the copy inside.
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

bool Root() { return geteuid() == 0; }

std::vector<std::string> Unprivileged() {
  if (!Root()) return {};
  // The supplementary groups are cleared too, since a folder's group bits could otherwise still
  // let the command in.
  return {kSwitchUser, "--reuid=65534", "--regid=65534", "--clear-groups"};
}

bool Shell(const std::string& command) {
  // The braces make the redirection cover the whole command: for "a && b" both are quiet, not b
  // alone.
  return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

bool WaitForFile(const fs::path& path, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

Helper::Helper(std::vector<std::string> command) {
  std::vector<char*> arguments;
  for (std::string& argument : command) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  if (posix_spawnp(&pid_, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) {
    // A failed spawn leaves the id unspecified, and Started() and the destructor go by it.
    pid_ = -1;
  }
}

Helper::~Helper() {
  // A kill with -1 would signal every process this user may signal, so a helper that did not start
  // stops here. The wait after the kill reaps the process, so no zombie stays.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return Sorted(lines);
}

std::vector<std::string> NotCopied(const std::string& name, const std::string& destination) {
  return {name + " >>> " + destination + name + "  ", "ERROR: " + name + " was not copied!"};
}

void MakeOneFile(const TempFolder& work) {
  work.WriteFile("src/a.txt", "a");
  work.MakeDirectory("dst");
}

const Tree kOneFileUntouched = {{"src", "<dir>"}, {"src/a.txt", "a"}, {"dst", "<dir>"}};
const Tree kOneFileCopied = {
    {"src", "<dir>"}, {"src/a.txt", "a"}, {"dst", "<dir>"}, {"dst/a.txt", "a"}};

void MakeTwoFiles(const TempFolder& work) {
  work.WriteFile("src/a.txt", "a");
  work.WriteFile("src/b.txt", "bb");
  work.MakeDirectory("dst");
}

const Tree kTwoFilesCopied = {{"src", "<dir>"}, {"src/a.txt", "a"}, {"src/b.txt", "bb"},
                              {"dst", "<dir>"}, {"dst/a.txt", "a"}, {"dst/b.txt", "bb"}};
const std::vector<std::string> kTwoFilesLines = {"a.txt >>> dst/a.txt  ", "b.txt >>> dst/b.txt  "};

void ExpectTwoFilesCopied(const Outcome& run, const TempFolder& work) {
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(RunLines(run.output), kTwoFilesLines);
  EXPECT_EQ(work.Tree(), kTwoFilesCopied);
}

}  // namespace veltram::test
