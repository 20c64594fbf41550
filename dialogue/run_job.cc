#include "dialogue/run_job.h"

#include <string>
#include <string_view>

#include "copy/copy_run.h"
#include "dialogue/options.h"
#include "dialogue/version.h"
#include "platform/pc_keys.h"
#include "platform/platform.h"

namespace veltram {

namespace {

Field SourcePath;     // The source directory exactly as typed.
Field ExtensionText;  // The extension as typed, then cleaned for the file mask.

constexpr std::string_view kSeparator{&kPathSeparator, 1};

// The dialogue's texts go out byte for byte as they stand, every blank and line end included:
// users know them and scripts read them. Change none of them lightly.
constexpr std::string_view kVersionLine = "\n<<< VELTRAM  Ver.%s >>>\n";
constexpr std::string_view kBanner[] = {
    "\nCopies files from source-path to destination-path\n",
    "and automatically renames existing ones.\n\n",
    "Written by the VELTRAM developers.\n\n",
};

constexpr std::string_view kSourcePrompt = "\nInput source path <drive:directory> :\n\n";
constexpr std::string_view kDestinationPrompt = "\nInput destination path <drive:directory> :\n\n";
constexpr std::string_view kExtensionPrompt =
    "\nInput extension (e.g. JPG, TXT, DOC, or press <ENTER> for all) :\n";

constexpr std::string_view kSourceMissing =
    "\nERROR: Source directory not exists or permission denied, aborting...\n";
constexpr std::string_view kSourceTooLong =
    "\nERROR: Source path longer than 255 characters, aborting...\n";
constexpr std::string_view kSourceHasNul =
    "\nERROR: Source path contains a NUL character, aborting...\n";
constexpr std::string_view kDestinationMissing =
    "\nERROR: Destination directory not exists or permission denied, aborting...!\n";
constexpr std::string_view kDestinationTooLong =
    "\nERROR: Destination path longer than 255 characters, aborting...!\n";
constexpr std::string_view kDestinationHasNul =
    "\nERROR: Destination path contains a NUL character, aborting...!\n";
constexpr std::string_view kMaskTooLong =
    "\nERROR: Source path and extension longer than 255 characters, aborting...\n";
constexpr std::string_view kExtensionHasNul =
    "\nERROR: Extension contains a NUL character, aborting...\n";
constexpr std::string_view kExtensionHasSeparator =
    "\nERROR: Extension contains a path separator, aborting...\n";
constexpr std::string_view kSourceNotInCodePage =
    "\nERROR: Source path contains a character outside the system's code page, aborting...\n";
constexpr std::string_view kDestinationNotInCodePage =
    "\nERROR: Destination path contains a character outside the system's code page, "
    "aborting...!\n";
constexpr std::string_view kExtensionNotInCodePage =
    "\nERROR: Extension contains a character outside the system's code page, aborting...\n";
constexpr std::string_view kAnswersInUtf16 =
    "\nERROR: Answers are in UTF-16; save them as UTF-8, aborting...\n";
constexpr std::string_view kNoConsole = "\nERROR: No console to read the key from, aborting...\n";
constexpr std::string_view kExtensionNotGiven =
    "\nERROR: Extension not given, the answers ended before it, aborting...\n";
constexpr std::string_view kSourceChangedByInterpreter =
    "\nERROR: Source path contains % or !, which Wine's command interpreter would change, "
    "aborting...\n";
constexpr std::string_view kDestinationChangedByInterpreter =
    "\nERROR: Destination path contains % or !, which Wine's command interpreter would change, "
    "aborting...!\n";
constexpr std::string_view kExtensionChangedByInterpreter =
    "\nERROR: Extension contains % or !, which Wine's command interpreter would change, "
    "aborting...\n";

constexpr std::string_view kSummary[] = {
    "\n\nATTENTION: Before start copying, check again paths and filemask:\n\n",
    "SOURCE-PATH & EXT: %s\n",
    "DESTINATION-PATH : %s\n\n",
    "Is everything correct?\n",
    "Press <ENTER> to start copying, or <ESC> to quit:\n\n",
};
// The summary's line of --subfolders, after the source's: only then does it stand there, so that
// a run without the option reads as it always has.
constexpr std::string_view kSummarySubfolders = "SUBFOLDERS       : included\n";

// After ESC. WriteLine adds a line end to the text's own: "Bye!" and an empty line, as logs keep
// it.
constexpr std::string_view kBye = "Bye!\n";
constexpr std::string_view kStartCopying = "Start copying...\n";
// In place of kStartCopying with --dry-run: the lines that follow are those of the run, and
// nothing is written.
constexpr std::string_view kDryRunStart = "Dry run: nothing is copied...\n";

// The reasons on standard error of refusals that the system does not word.
constexpr std::string_view kExtensionNotGivenReason = "the answers ended before the extension";
constexpr std::string_view kInterpreterReason =
    "Wine's command interpreter would read a part of it as a variable";

// Writes the summary of the job, with its question, by `write`: to standard output, or to the
// console as well.
void WriteSummary(void (*write)(std::string_view, std::initializer_list<std::string_view>)) {
  write(kSummary[0], {});
  write(kSummary[1], {FileMask.View()});
  if (JobOptions.subfolders) write(kSummarySubfolders, {});
  write(kSummary[2], {DestinationPath.View()});
  write(kSummary[3], {});
  write(kSummary[4], {});
}

[[noreturn]] void Refuse(std::string_view message) {
  WriteText(message);
  ExitProgram(kExitRefused);
}

// Writes a text of the dialogue to standard output and, when the answers are typed at the
// console and the output goes elsewhere, shows it there as well, so that nobody types blind.
void Say(std::string_view format, std::initializer_list<std::string_view> texts = {}) {
  WriteText(format, texts);
  if (AnswersTypedAtConsole()) ShowOnConsole(format, texts);
}

// Takes the folder typed into `path`, as `take` finds it, or refuses it with `message`, after a
// line on standard error that says why: `empty` for an empty answer, else the path as tested and
// the system's reason.
void TakeFolder(const Field& path, PathStatus (*take)(const Field&), std::string_view message,
                std::string_view empty) {
  if (path.Empty()) {
    WriteError(empty);
    Refuse(message);
  }
  PathStatus status = take(path);
  if (status.exists) return;
  // Where nothing is there to take, the reason is the one that the existence test gives, as
  // people know it ("No such file or directory"), whatever the taking itself met first.
  if (PathStatus there = LookUpPath(path); !there.exists) status.error = there.error;
  WriteError("%s: %s", {QuotedPath(path.View()), SystemReason(status.error)});
  Refuse(message);
}

// The messages that refuse an answer which its field can't hold exactly, or which the command
// interpreter would read otherwise.
struct Refusals {
  std::string_view too_long;
  std::string_view has_nul;
  std::string_view not_in_code_page;
  std::string_view changed_by_interpreter;
};

constexpr Refusals kSourceRefusals{kSourceTooLong, kSourceHasNul, kSourceNotInCodePage,
                                   kSourceChangedByInterpreter};
constexpr Refusals kDestinationRefusals{kDestinationTooLong, kDestinationHasNul,
                                        kDestinationNotInCodePage,
                                        kDestinationChangedByInterpreter};
constexpr Refusals kExtensionRefusals{kMaskTooLong, kExtensionHasNul, kExtensionNotInCodePage,
                                      kExtensionChangedByInterpreter};

// Reads one answer into `field`; a line that the field can't hold exactly is refused. False when
// the input ended before the answer, the field then as it was.
bool ReadAnswer(Field& field, const Refusals& refusals) {
  switch (ReadLine(field)) {
    case LineResult::kTooLong:
      Refuse(refusals.too_long);
    case LineResult::kHasNul:
      Refuse(refusals.has_nul);
    case LineResult::kNotInCodePage:
      Refuse(refusals.not_in_code_page);
    case LineResult::kUtf16:
      Refuse(kAnswersInUtf16);
    case LineResult::kLine:
      return true;
    case LineResult::kEnd:
      break;
  }
  return false;
}

// Refuses an answer, as it is to be used, that the command interpreter which makes the copies
// would read otherwise: its copies could land under another name, or in another folder.
void RefuseIfInterpreterChanges(const Field& answer, const Refusals& refusals) {
  if (!InterpreterWouldChange(answer.View())) return;
  WriteError("%s: %s", {QuotedPath(answer.View()), kInterpreterReason});
  Refuse(refusals.changed_by_interpreter);
}

// Reads a path answer, with a leading "~" taken as the home folder, and refuses it as the
// interpreter would read it otherwise.
void ReadPath(Field& path, const Refusals& refusals) {
  ReadAnswer(path, refusals);
  if (!ExpandHomeFolder(path, HomeFolder())) Refuse(refusals.too_long);
  RefuseIfInterpreterChanges(path, refusals);
}

}  // namespace

void CleanExtension(Field& extension) {
  std::string_view text = extension.View();
  std::size_t keep = text.find_first_not_of("*,.");
  extension.DropFront(keep == std::string_view::npos ? text.size() : keep);
}

std::string QuotedPath(std::string_view path) {
  std::string quoted = "'";
  for (char c : path) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string_view ExtensionRefusal(std::string_view extension) {
  return HoldsSeparator(extension) ? kExtensionHasSeparator : std::string_view();
}

bool ExpandHomeFolder(Field& path, std::string_view home) {
  std::string_view typed = path.View();
  if (home.empty() || !typed.starts_with('~')) return true;
  if (typed.size() > 1 && typed[1] != kPathSeparator) return true;
  return path.Assign({home, typed.substr(1)});
}

bool BuildFileMask(std::string_view source, std::string_view extension, Field& mask) {
  if (extension.empty()) return mask.Assign({source, kSeparator, "*.*"});
  return mask.Assign({source, kSeparator, "*.", extension});
}

int RunJob() {
  // With --yes and the output elsewhere, nobody at the console follows the run: nothing is
  // written there, not even the clearing of the screen, which would wipe what stands there.
  if (!Options.yes || AnswersTypedAtConsole() || OutputIsConsole()) ClearScreen();
  Say(kVersionLine, {kVersion});
  for (std::string_view line : kBanner) Say(line);

  Say(kSourcePrompt);
  ReadPath(SourcePath, kSourceRefusals);
  TakeFolder(SourcePath, LookUpPath, kSourceMissing, "the source path is empty");

  Say(kDestinationPrompt);
  ReadPath(DestinationPath, kDestinationRefusals);
  if (!DestinationPath.Empty() && !EndsInSeparator(DestinationPath.View()) &&
      !DestinationPath.Append(kSeparator)) {
    Refuse(kDestinationTooLong);
  }
  // Held from here to the end, so that every copy goes into the folder that the summary names.
  TakeFolder(DestinationPath, HoldDestination, kDestinationMissing,
             "the destination path is empty");

  SourceDirectory = SourcePath;
  JobOptions = {Options.skip_identical, Options.subfolders, Options.dry_run, Options.verify};

  Say(kExtensionPrompt);
  Say("\n");
  // A missing answer is no "every file": a script whose answers lost their last line would copy
  // what it never asked for.
  if (!ReadAnswer(ExtensionText, kExtensionRefusals)) {
    WriteError(kExtensionNotGivenReason);
    Refuse(kExtensionNotGiven);
  }
  RefuseIfInterpreterChanges(ExtensionText, kExtensionRefusals);
  if (std::string_view refusal = ExtensionRefusal(ExtensionText.View()); !refusal.empty()) {
    Refuse(refusal);
  }
  CleanExtension(ExtensionText);
  if (!BuildFileMask(SourcePath.View(), ExtensionText.View(), FileMask)) Refuse(kMaskTooLong);

  WriteSummary(WriteText);
  // With the output in a file, the person at the keyboard still sees what the key confirms.
  if (!Options.yes) WriteSummary(ShowOnConsole);

  // --yes stands for ENTER pressed: no key is read, and no console is needed.
  int confirm_key = Options.yes ? pc_key::kEnter : 0;
  // Only a key pressed once the summary is shown confirms it, never one typed ahead.
  if (!Options.yes) DiscardTypedKeys();
  while (confirm_key != pc_key::kEnter && confirm_key != pc_key::kEsc) {
    confirm_key = ReadKey();
    if (confirm_key == kNoKey) Refuse(kNoConsole);
  }
  if (confirm_key == pc_key::kEsc) {
    WriteLine(kBye);
    ExitProgram(kExitDone);
  }

  WriteText(JobOptions.dry_run ? kDryRunStart : kStartCopying);
  return CopyMatchingFiles() ? kExitDone : kExitNotCopied;
}

}  // namespace veltram
