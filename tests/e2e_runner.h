#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_cases.h"
#include "pty_session.h"

namespace veltram::test {

/// Where the answers come from and where the output goes.
enum class Mode {
  kTypedToTerminal,  ///< Answers typed at the terminal, output on the terminal.
  kFileToTerminal,   ///< Answers from a file, output on the terminal, the key at the terminal.
  kFileToFile,       ///< Answers from a file, output to a file, the key at the terminal.
  kTypedToFile,      ///< Answers typed at the terminal, output to a file.
};

const char* ModeName(Mode mode);

/// The build of the program that a case runs against.
struct Target {
  std::vector<std::string> command;  ///< How to start the program.
  char separator = '/';              ///< Its path separator.
  bool crlf = false;                 ///< Whether its text output ends lines with CR LF.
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

/// Runs one case in one mode in a fresh folder and checks, with gtest expectations, the output
/// byte for byte, the exit status and every entry of the folder afterwards.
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

/// Every way in which the answers can arrive and the output leave.
inline constexpr Mode kAllModes[] = {Mode::kTypedToTerminal, Mode::kFileToTerminal,
                                     Mode::kFileToFile, Mode::kTypedToFile};

/// A test's name for a case of the table in a mode.
std::string CaseName(std::size_t index, Mode mode);

/// The native program: the one that VELTRAM_PROGRAM names, else veltram along PATH.
std::string NativeProgram();
Target NativeTarget();

/// The win32 build tree that VELTRAM_WIN32_BUILD names, with the program, its helper for answers
/// from a file, and the Wine prefix of its tests.
std::filesystem::path Win32Build();
std::filesystem::path WineProgram();
std::filesystem::path WineWithInput();
/// A Wine prefix of the build tree's own, quiet, and without the Mono and Gecko set-up.
std::vector<std::string> WineEnvironment();
/// The Windows program under Wine, whose console draws the screen its own way: output is
/// compared where it goes to a file. `also`, when given, is the last change to each launch.
Target WineTarget(std::function<void(Launch&)> also = {});

}  // namespace veltram::test
