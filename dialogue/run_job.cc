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

constexpr std::string_view kSummary[] = {
    "\n\nATTENTION: Before start copying, check again paths and filemask:\n\n",
    "SOURCE-PATH & EXT: %s\n",
    "DESTINATION-PATH : %s\n\n",
    "Is everything correct?\n",
    "Press <ENTER> to start copying, or <ESC> to quit:\n\n",
};

// Writes the summary of the job, with its question, by `write`: to standard output, or to the
// console as well.
void WriteSummary(void (*write)(std::string_view, std::initializer_list<std::string_view>)) {
  write(kSummary[0], {});
  write(kSummary[1], {FileMask.View()});
  write(kSummary[2], {DestinationPath.View()});
  write(kSummary[3], {});
  write(kSummary[4], {});
}

[[noreturn]] void Refuse(std::string_view message) {
  WriteText(message);
  ExitProgram(kExitRefused);
}

// Takes the folder typed into `path`, or refuses it with `message`, after a line on standard error
// that says why: `empty` for an empty answer, else the path as tested and the system's reason.
void TakeFolder(const Field& path, std::string_view message, std::string_view empty) {
  if (path.Empty()) {
    WriteError(empty);
    Refuse(message);
  }
  PathStatus status = LookUpPath(path);
  if (status.exists) return;
  WriteError("%s: %s", {QuotedPath(path.View()), SystemReason(status.error)});
  Refuse(message);
}

// The messages that refuse an answer which its field can't hold exactly.
struct Refusals {
  std::string_view too_long;
  std::string_view has_nul;
  std::string_view not_in_code_page;
};

constexpr Refusals kSourceRefusals{kSourceTooLong, kSourceHasNul, kSourceNotInCodePage};
constexpr Refusals kDestinationRefusals{kDestinationTooLong, kDestinationHasNul,
                                        kDestinationNotInCodePage};
constexpr Refusals kExtensionRefusals{kMaskTooLong, kExtensionHasNul, kExtensionNotInCodePage};

// Reads one answer into `field`; a line that the field can't hold exactly is refused.
void ReadAnswer(Field& field, const Refusals& refusals) {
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
    case LineResult::kEnd:
      break;
  }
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

bool BuildFileMask(std::string_view source, std::string_view extension, Field& mask) {
  if (extension.empty()) return mask.Assign({source, kSeparator, "*.*"});
  return mask.Assign({source, kSeparator, "*.", extension});
}

int RunJob() {
  ClearScreen();
  WriteText(kVersionLine, {kVersion});
  for (std::string_view line : kBanner) WriteText(line);

  WriteText(kSourcePrompt);
  ReadAnswer(SourcePath, kSourceRefusals);
  TakeFolder(SourcePath, kSourceMissing, "the source path is empty");

  WriteText(kDestinationPrompt);
  ReadAnswer(DestinationPath, kDestinationRefusals);
  if (!DestinationPath.Empty() && !EndsInSeparator(DestinationPath.View()) &&
      !DestinationPath.Append(kSeparator)) {
    Refuse(kDestinationTooLong);
  }
  TakeFolder(DestinationPath, kDestinationMissing, "the destination path is empty");
  // Bridge until the answer's own check holds it: the copy run reaches the destination only
  // through the folder held.
  if (!HoldDestination(DestinationPath).exists) Refuse(kDestinationMissing);

  SourceDirectory = SourcePath;
  JobOptions = {Options.skip_identical, Options.subfolders, Options.dry_run, Options.verify};

  WriteText(kExtensionPrompt);
  WriteText("\n");
  ReadAnswer(ExtensionText, kExtensionRefusals);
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
  while (confirm_key != pc_key::kEnter && confirm_key != pc_key::kEsc) {
    confirm_key = ReadKey();
    if (confirm_key == kNoKey) Refuse(kNoConsole);
  }
  if (confirm_key == pc_key::kEsc) {
    // WriteLine adds a line end to the text's own: "Bye!" and an empty line, as logs keep it.
    WriteLine("Bye!\n");
    ExitProgram(kExitDone);
  }

  WriteText("Start copying...\n");
  return CopyMatchingFiles() ? kExitDone : kExitNotCopied;
}

}  // namespace veltram
