#pragma once

// The command line: the program reads only its two options, and passes over every other
// argument, so that a script that starts it with stray arguments still gets the dialogue.

#include <span>
#include <string_view>

namespace veltram {

/// What the command line asks of the program.
enum class Request {
  kDialogue,  ///< No option of the program: the dialogue runs as ever.
  kUsage,     ///< --help, -h, or the system's own help switch.
  kVersion,   ///< --version.
};

/// The request of `arguments`, the command line without the program's name: the first argument
/// that is an option decides. `help_switch` is the system's own help switch, or empty for none.
Request ReadOptions(std::span<const char* const> arguments, std::string_view help_switch);

/// The lines that answer `request`, each written with WriteText and the version as its one text;
/// none for kDialogue.
std::span<const std::string_view> RequestText(Request request);

}  // namespace veltram
