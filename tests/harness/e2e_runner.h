#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/e2e_cases.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/temp_folder.h"

namespace veltram::test {

/// Where the answers come from and where the output goes.
enum class Mode {
  kTypedToTerminal,  ///< Answers typed at the terminal, output on the terminal.
  kFileToTerminal,   ///< Answers from a file, output on the terminal, the key at the terminal.
  kFileToFile,       ///< Answers from a file, output to a file, the key at the terminal.
  kTypedToFile,      ///< Answers typed at the terminal, output to a file.
  /// Answers from a file, output to a file, and no terminal at all: no console, no key.
  kWithoutTerminal,
};

/// The mode's name, which ends the names of the tests that run in it.
const char* ModeName(Mode mode);
/// Whether the answers are typed at the terminal, and whether the output goes to a file.
bool Typed(Mode mode);
bool ToFile(Mode mode);

/// Every way in which the answers can arrive and the output leave.
inline constexpr Mode kAllModes[] = {Mode::kTypedToTerminal, Mode::kFileToTerminal,
                                     Mode::kFileToFile, Mode::kTypedToFile};

/// Every way, and none of a terminal: for a run that needs no key.
inline constexpr Mode kUnattendedModes[] = {Mode::kTypedToTerminal, Mode::kFileToTerminal,
                                            Mode::kFileToFile, Mode::kTypedToFile,
                                            Mode::kWithoutTerminal};

/// A table of cases, made once.
using CaseTable = const std::vector<EndToEndCase>& (*)();

/// A case test's parameter: the case's index in its table, and the mode that it runs in.
using CaseParam = std::tuple<std::size_t, Mode>;

/// Every case of `table` in each of `modes`.
inline auto CaseParams(CaseTable table, std::span<const Mode> modes = kAllModes) {
  return testing::Combine(testing::Range<std::size_t>(0, table().size()),
                          testing::ValuesIn(modes.begin(), modes.end()));
}

/// Names each test of a case of `table` in a mode after the case and the mode.
inline auto CaseTestNames(CaseTable table) {
  return [table](const testing::TestParamInfo<CaseParam>& info) {
    return table()[std::get<0>(info.param)].name + "_" + ModeName(std::get<1>(info.param));
  };
}

/// The build of the program that a case runs against.
struct Target {
  std::vector<std::string> command;  ///< How to start the program.
  char separator = '/';              ///< Its path separator.
  bool crlf = false;                 ///< Whether its text output ends lines with CR LF.
  bool windows = false;              ///< The Windows build, which words the system's reasons so.
  /// Whether the terminal is the program's own: it shows exactly what the program writes, and the
  /// program sets it raw for each key that it waits for. A console emulation draws the screen its
  /// own way and keeps the terminal raw throughout; then only output files are compared, and the
  /// keys are pressed ahead.
  bool raw_terminal = true;
  /// What typing Enter at the end of an answer sends.
  std::string enter = "\n";
  /// A last change to how a run is started, for what a build needs of its own.
  std::function<void(Launch&)> adapt;
};

/// `launch` as `target` starts it: the target's command before the launch's own arguments, and
/// the target's last change applied.
Launch ForTarget(const Target& target, Launch launch);

/// The files of a run's redirected standard streams, in a folder of their own out of the
/// program's sight.
class StreamFiles {
 public:
  /// Writes `answers` to the file of standard input, each as a line, and gives its path.
  std::string Input(const std::vector<std::string>& answers) const;
  /// The paths of the files of standard output and of standard error.
  std::string Output() const;
  std::string Errors() const;

 private:
  TempFolder folder_;
};

/// The output with each {ECHO} replaced by the answer that the terminal echoes there, or by
/// nothing when the answers don't come from the terminal.
std::string WithEcho(std::string text, const std::vector<std::string>& answers, bool typed);

/// Checks that a console that draws the screen its own way shows each line of `output`, in order.
void ExpectShownInOrder(const std::string& screen, const std::string& output);

/// Each line of the copy run in `output`, after the line "Start copying...", sorted: the run
/// yields the files in the order of the directory, which no test can know. None where the run
/// never started.
std::vector<std::string> RunLines(std::string_view output);
/// `lines` sorted, to compare with the lines of a run.
std::vector<std::string> Sorted(std::vector<std::string> lines);

/// Runs one case in one mode in a fresh folder and checks, with gtest expectations, the output
/// byte for byte, the exit status, standard error where the case gives it, and every entry of the
/// folder afterwards.
void RunCase(const EndToEndCase& c, Mode mode, const Target& target);

/// Starts the program with the case's arguments, its output on the terminal or in a file, and
/// checks the output byte for byte, the exit status, and that an option neither clears the
/// screen nor reads anything nor touches a file.
void RunCommandLine(const CommandLineCase& c, const Target& target, bool to_terminal);

/// A command-line test's parameter: the case's index, and whether the output is on the terminal.
using CommandLineParam = std::tuple<std::size_t, bool>;

/// Every command-line case, with its output on the terminal and in a file.
inline auto AllCommandLineParams() {
  return testing::Combine(testing::Range<std::size_t>(0, CommandLineCases().size()),
                          testing::Bool());
}

/// A test's name for a command-line case with its output on the terminal or in a file.
std::string CommandLineTestName(const testing::TestParamInfo<CommandLineParam>& info);

/// Runs the program with no terminal at all, its answers from a file and its output to a file,
/// and checks that it refuses to wait for a key that can never come: one message, status 1,
/// nothing copied. `environment` is added to the program's.
void RunWithoutTerminal(const std::vector<std::string>& command,
                        const std::vector<std::string>& environment, char separator, bool crlf);

/// The native program: the one that VELTRAM_PROGRAM names, else veltram along PATH.
std::string NativeProgram();
Target NativeTarget();

/// The win32 build tree that VELTRAM_WIN32_BUILD names, with the program, its helper for answers
/// from a file, and the Wine prefix of its tests.
std::filesystem::path Win32Build();
std::filesystem::path WineProgram();
std::filesystem::path WineWithInput();
/// Empty when the win32 build is there; else what is missing and the command that makes it. A
/// test of the Windows program fails without it rather than skip: a run of them all would pass
/// on nothing.
std::string MissingWin32Build();
/// A test of the Windows program under Wine: it fails at once, saying what is missing and how to
/// make it, without the win32 build.
class WineProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = MissingWin32Build(); !missing.empty()) GTEST_FAIL() << missing;
  }
};
/// A Wine prefix of the build tree's own, quiet, and without the Mono and Gecko set-up.
std::vector<std::string> WineEnvironment();
/// The Windows program under Wine, whose console draws the screen its own way: output is
/// compared where it goes to a file. `also`, when given, is the last change to each launch.
Target WineTarget(std::function<void(Launch&)> also = {});

}  // namespace veltram::test
