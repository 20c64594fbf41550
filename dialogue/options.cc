#include "dialogue/options.h"

namespace veltram {

ProgramOptions Options;

namespace {

// Written as they stand, each with WriteText; "%s" is the version. Each word in braces is put in
// as the system says it: {program} the command, {indent} as many blanks as the command and one
// more, {manual} the manual's place, {help} the help switches as alternatives and {help-options}
// as the options' list names them.
constexpr std::string_view kUsageText[] = {
    "Usage: {program} [-y | --yes] [--skip-identical] [--subfolders]\n",
    "       {indent}[-n | --dry-run] [--verify]\n",
    "       {program} {help} | --version\n",
    "\n",
    "Copies every file of a source folder, or every file with one extension, into a\n",
    "destination folder, and never overwrites anything there.\n",
    "\n",
    "It asks three questions: the source path, the destination path and the\n",
    "extension (ENTER alone for every file). It then shows the job and waits for a\n",
    "key at the keyboard: ENTER starts the copy, ESC quits.\n",
    "The answers may come from a file, one a line: {program} < answers.txt\n",
    "\n",
    "A copy whose name is taken gets the first free number after its stem:\n",
    "photo.jpg is written as photo0.jpg, then photo1.jpg, and so on.\n",
    "\n",
    "Exit status:\n",
    "  0  every matching file was copied or was already there, or ESC was pressed\n",
    "  1  an answer or an argument was refused; nothing was copied\n",
    "  2  at least one matching file was not copied\n",
    "\n",
    "Options:\n",
    "  {help-options}show this help and exit\n",
    "  --version         show the version and exit\n",
    "  -y, --yes         start the copy after the summary as if ENTER were pressed:\n",
    "                    no key is read, and no keyboard is needed\n",
    "  --skip-identical  copy no file that is already there: one with the same\n",
    "                    bytes under its own name or one of its numbered names\n",
    "  --subfolders      take the matches of every folder under the source too, into\n",
    "                    the one destination: a folder's own files first, then its\n",
    "                    subfolders in the order of their names; hidden folders and\n",
    "                    links to folders are passed over\n",
    "  -n, --dry-run     write the lines that the run would write, and copy nothing\n",
    "  --verify          read each copy back from the medium and compare it with its\n",
    "                    source before it takes its name\n",
    "\n",
    "A card copied twice into the same backup, with the answers from a file:\n",
    "  {program} --yes --skip-identical < answers.txt\n",
    "The first run copies IMG_0001.jpg; the second finds it already there, says\n",
    "so, and copies nothing. Without --skip-identical it would add IMG_00010.jpg.\n",
    "\n",
    "The manual: {manual}\n",
};

constexpr std::string_view kVersionText[] = {
    "veltram %s\n",
    "Written by the VELTRAM developers; MIT licence, without any warranty.\n",
};

// The refusals of an argument that is no option, written with WriteError: the first "%s" is the
// argument, the second the command that starts the program.
constexpr std::string_view kUnknownOptionRefusal = "unknown option '%s'\nTry '%s --help'";
constexpr std::string_view kOverwriteSwitchRefusal =
    "unknown option '%s': this program never overwrites anything, so no switch lets it\n"
    "Try '%s --help'";

// The width of the options' names in the usage, blanks after them included.
constexpr std::size_t kOptionColumn = 18;

// `text` with every `word` in it replaced by `by`.
std::string Replaced(std::string text, std::string_view word, std::string_view by) {
  for (std::size_t at = text.find(word); at != std::string::npos;
       at = text.find(word, at + by.size())) {
    text.replace(at, word.size(), by);
  }
  return text;
}

// An argument that its writer meant as an option: one that starts with '-' and, where the
// system's own switches start with '/', one that starts with '/' and a letter or '?'. A mistyped
// option passed over would run a job other than the one asked for, unnoticed in a script.
bool LooksLikeOption(std::string_view argument, std::string_view help_switch) {
  if (argument.starts_with('-')) return true;
  if (help_switch.empty() || help_switch.front() != '/' || argument.size() < 2) return false;
  if (argument.front() != '/') return false;
  char next = argument[1];
  return next == '?' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
}

// The switch by which copy commands overwrite without a question: refused on every system, with
// the reason, since a user who gives it expects what it does elsewhere.
bool IsOverwriteSwitch(std::string_view argument) { return argument == "/Y" || argument == "/y"; }

}  // namespace

CommandLine ReadOptions(std::span<const char* const> arguments, std::string_view help_switch) {
  CommandLine command_line;
  for (std::string_view argument : arguments) {
    Request request = Request::kDialogue;
    ProgramOptions& options = command_line.options;
    if (argument == "--help" || argument == "-h" ||
        (!help_switch.empty() && argument == help_switch)) {
      request = Request::kUsage;
    } else if (argument == "--version") {
      request = Request::kVersion;
    } else if (argument == "--yes" || argument == "-y") {
      options.yes = true;
    } else if (argument == "--skip-identical") {
      options.skip_identical = true;
    } else if (argument == "--subfolders") {
      options.subfolders = true;
    } else if (argument == "--dry-run" || argument == "-n") {
      options.dry_run = true;
    } else if (argument == "--verify") {
      options.verify = true;
    } else if (IsOverwriteSwitch(argument) || LooksLikeOption(argument, help_switch)) {
      request = Request::kUnknownOption;
    }
    if (command_line.request == Request::kDialogue && request != Request::kDialogue) {
      command_line.request = request;
      if (request == Request::kUnknownOption) command_line.unknown = argument;
    }
  }
  return command_line;
}

std::string_view UnknownOptionFormat(std::string_view option) {
  if (IsOverwriteSwitch(option)) return kOverwriteSwitchRefusal;
  return kUnknownOptionRefusal;
}

std::vector<std::string> RequestText(Request request, const SystemWords& words) {
  std::vector<std::string> lines;
  switch (request) {
    case Request::kUsage: {
      std::string help = "-h | --help";
      std::string help_options = "-h, --help";
      if (!words.help_switch.empty()) {
        help = std::string(words.help_switch) + " | " + help;
        help_options = std::string(words.help_switch) + ", " + help_options;
      }
      help_options.resize(kOptionColumn, ' ');
      for (std::string_view line : kUsageText) {
        std::string filled = Replaced(std::string(line), "{program}", words.program);
        filled =
            Replaced(std::move(filled), "{indent}", std::string(words.program.size() + 1, ' '));
        filled = Replaced(std::move(filled), "{manual}", words.manual);
        filled = Replaced(std::move(filled), "{help}", help);
        lines.push_back(Replaced(std::move(filled), "{help-options}", help_options));
      }
      break;
    }
    case Request::kVersion:
      lines.assign(std::begin(kVersionText), std::end(kVersionText));
      break;
    case Request::kDialogue:
    case Request::kUnknownOption:
      break;
  }
  return lines;
}

}  // namespace veltram
