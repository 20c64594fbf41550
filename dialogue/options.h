#pragma once

// The command line: the program reads its own options, refuses an argument that looks like an
// option and is none, and passes over every other argument, so that a script that starts it with
// stray arguments still gets the dialogue.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltram {

/// What the command line asks of the program.
enum class Request {
  kDialogue,       ///< No option that ends the program: the dialogue runs.
  kUsage,          ///< --help, -h, or the system's own help switch.
  kVersion,        ///< --version.
  kUnknownOption,  ///< An argument that looks like an option and is none: refused, status 1.
};

/// How the run goes, as its options ask. Program-wide: set once at start, before RunJob, and read
/// by the dialogue and the copy run.
struct ProgramOptions {
  bool yes = false;             ///< --yes, -y: the summary is confirmed as if ENTER were pressed.
  bool skip_identical = false;  ///< --skip-identical: a match already there is not copied.
  bool subfolders = false;      ///< --subfolders: the folders under the source are gathered too.
  bool dry_run = false;         ///< --dry-run, -n: the run's lines, and nothing written.
  bool verify = false;          ///< --verify: each copy read back from the medium.
};

/// This run's options; all off until the command line is read.
extern ProgramOptions Options;

/// What the command line holds.
struct CommandLine {
  Request request = Request::kDialogue;
  ProgramOptions options;
  std::string unknown;  ///< kUnknownOption: the argument refused.
};

/// Reads `arguments`, the command line without the program's name. Of --help, --version and an
/// argument that looks like an option and is none, the first decides, whatever else is given;
/// the options of the run may stand anywhere, in any order. `help_switch` is the system's own
/// help switch, or empty for none; where it starts with '/', so do the system's other switches,
/// and an argument of '/' and a letter or '?' looks like an option too.
CommandLine ReadOptions(std::span<const char* const> arguments, std::string_view help_switch);

/// The refusal of `option`, an argument that looks like an option and is none, as WriteError
/// writes it: its first "%s" is the option, its second the command that starts the program.
std::string_view UnknownOptionFormat(std::string_view option);
/// What a usage text says differently on each system.
struct SystemWords {
  std::string_view program;      ///< The command that starts the program.
  std::string_view help_switch;  ///< The system's own help switch, or empty for none.
  std::string_view manual;       ///< Where its manual is found.
};

/// The lines that answer `request` on a system that speaks as `words` say, each to be written
/// with WriteText and the version as its one text; none for kDialogue.
std::vector<std::string> RequestText(Request request, const SystemWords& words);

}  // namespace veltram
