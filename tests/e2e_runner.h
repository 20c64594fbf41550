#pragma once

#include <functional>
#include <string>
#include <vector>

#include "e2e_cases.h"
#include "pty_session.h"

namespace veltram::testing {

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
  /// Whether the terminal shows exactly what the program writes (a real console emulation may
  /// draw the screen its own way; then only output files are compared).
  bool raw_terminal = true;
  /// What typing Enter at the end of an answer sends.
  std::string enter = "\n";
  /// A last change to how a run is started, for what a build needs of its own.
  std::function<void(Launch&)> adapt;
};

/// Runs one case in one mode in a fresh folder and checks, with gtest expectations, the output
/// byte for byte, the exit status and every entry of the folder afterwards.
void RunCase(const EndToEndCase& c, Mode mode, const Target& target);

}  // namespace veltram::testing
