#include "copy/copy_run.h"

#include <limits>
#include <string>
#include <string_view>

#include "copy/file_names.h"
#include "dialogue/options.h"
#include "platform/platform.h"

namespace veltram {

Field SourceDirectory;
Field FileMask;
Field DestinationPath;

Field FoundName;
Field BaseName;
Field FoundExtension;
Field CandidatePath;
std::int32_t RenameCounter = 0;

namespace {

Field PlainTargetPath;  // The destination path of the match under its own name.
Field SavedBaseName;    // The stem of the match while numbered stems are tried.
Field CounterText;      // RenameCounter in decimal.
Field SourceFilePath;   // The file being copied.

// The run's lines go out byte for byte as they stand, the two blanks that end the progress line
// included: scripts read them. Change none of them lightly.
constexpr std::string_view kProgressLine = "%s%s >>> %s  \n";
constexpr std::string_view kSkippedLine = "%s%s >>> SKIPPED: path longer than 255 characters!\n";
constexpr std::string_view kNameTooLongLine =
    "SKIPPED: a file whose name is longer than 255 characters!\n";
constexpr std::string_view kNotCopiedLine = "ERROR: %s%s was not copied!\n";
constexpr std::string_view kUnreachableLine =
    "SKIPPED: %s%s can't be reached under its exact name!\n";
constexpr std::string_view kBeyondLimitLine =
    "SKIPPED: %s%s: the path is longer than the system allows!\n";
constexpr std::string_view kInexactNameLine =
    "%s >>> SKIPPED: name outside the system's code page!\n";
constexpr std::string_view kSearchFailedLine = "ERROR: Source directory %s could not be read!\n";
constexpr std::string_view kAlreadyThereLine = "%s%s is already there as %s\n";
constexpr std::string_view kSeparator{&kPathSeparator, 1};

// The paths that a failed copy's reason can name.
enum class Named { kSource, kTarget, kDestination };

// What each step of a copy tried, named in the line on standard error when it failed there.
struct StepText {
  CopyStep step;
  std::string_view tried;  // "%s" is the path named.
  Named path;
};
constexpr StepText kStepTexts[] = {
    {CopyStep::kCompareMatch, "can't read %s to compare it", Named::kSource},
    {CopyStep::kCompareTaken, "can't read %s to compare it", Named::kTarget},
    {CopyStep::kReachPaths, "can't reach %s under its exact name", Named::kTarget},
    {CopyStep::kHoldDestination, "can't open the destination folder %s", Named::kDestination},
    {CopyStep::kMakePrivateDirectory, "can't make a private directory in %s", Named::kDestination},
    {CopyStep::kOpenSource, "can't open %s for copying", Named::kSource},
    {CopyStep::kRunCopyProgram, "can't copy it to %s", Named::kTarget},
    {CopyStep::kMoveToName, "can't give the copy the name %s", Named::kTarget},
    {CopyStep::kReachSource, "can't reach %s under its exact name", Named::kSource},
};

// Why a check of the program's own failed, where the system reported no error.
struct CheckText {
  CopyCheck check;
  std::string_view reason;
};
constexpr CheckText kCheckTexts[] = {
    {CopyCheck::kDestinationMoved, "the destination folder was moved or replaced"},
    {CopyCheck::kNotOwnDirectory, "it is not the directory that the program made"},
    {CopyCheck::kOthersOwnFiles,
     "its file system makes every file another user's, who could send a copy elsewhere; no "
     "file is copied there"},
    {CopyCheck::kNotPlainFile, "it is no longer the plain file that was listed"},
    {CopyCheck::kCommandFailed, "the copy command failed"},
    {CopyCheck::kCopyIncomplete, "the copy is not the whole file"},
    {CopyCheck::kNameTaken, "another program took the name meanwhile"},
    {CopyCheck::kNameChanged, "the system's paths lead to another name"},
    {CopyCheck::kPathTooLong, "the path is longer than the system allows"},
};

// True once the run has said that the destination's file system gives every file to another
// user: that holds for every file, so it is said once, and each file keeps its ERROR line.
bool OthersOwnFilesReported = false;

// Writes why the copy of the current match failed, in one line on standard error.
void ReportFailure(const CopyOutcome& outcome) {
  if (outcome.check == CopyCheck::kOthersOwnFiles) {
    if (OthersOwnFilesReported) return;
    OthersOwnFilesReported = true;
  }
  std::string_view tried = "can't copy it";
  Named named = Named::kTarget;
  for (const StepText& text : kStepTexts) {
    if (text.step == outcome.step) {
      tried = text.tried;
      named = text.path;
    }
  }
  std::string reason;
  for (const CheckText& text : kCheckTexts) {
    if (text.check == outcome.check) reason = text.reason;
  }
  if (outcome.check == CopyCheck::kSystemError) reason = SystemReason(outcome.error);
  std::string_view path = named == Named::kSource   ? SourceFilePath.View()
                          : named == Named::kTarget ? CandidatePath.View()
                                                    : DestinationPath.View();
  std::string format = "%s%s: " + std::string(tried) + ": %s";
  WriteError(format, {BaseName.View(), FoundExtension.View(), path, reason});
}

// Reports a match whose paths won't fit a field, in place of its progress line.
bool SkipMatch() {
  SplitFileName(FoundName.View(), BaseName, FoundExtension);
  WriteText(kSkippedLine, {BaseName.View(), FoundExtension.View()});
  return false;
}

// The comparison that ended the last free-name search, when one did.
Comparison LastComparison;

// The path of the match in the source directory; false when it won't fit a field.
bool ComposeSourceFilePath() {
  return SourceFilePath.Assign(
      {SourceDirectory.View(), kSeparator, BaseName.View(), FoundExtension.View()});
}

// Reports a match that needs no copy: the file at CandidatePath holds its bytes already. It counts
// as done.
bool ReportAlreadyThere() {
  SplitFileName(FoundName.View(), BaseName, FoundExtension);
  WriteText(kAlreadyThereLine, {BaseName.View(), FoundExtension.View(), CandidatePath.View()});
  return true;
}

// Reports a match that could not be compared with the file at CandidatePath: whether it is
// already there is not known, so it is neither copied nor passed over as done.
bool ReportCompareFailed() {
  SplitFileName(FoundName.View(), BaseName, FoundExtension);
  ReportFailure(LastComparison.failure);
  WriteText(kNotCopiedLine, {BaseName.View(), FoundExtension.View()});
  return false;
}

// Gives a match that the system's paths can't reach under its own name (a device's, say) its line
// before any target is sought for it, which could only look taken or lead elsewhere.
bool SourceReachable() {
  SplitFileName(FoundName.View(), BaseName, FoundExtension);
  if (!ComposeSourceFilePath() || ReachableExactly(SourceFilePath)) return true;
  ReportFailure({CopyResult::kUnreachable, CopyStep::kReachSource, CopyCheck::kNameChanged});
  WriteText(kUnreachableLine, {BaseName.View(), FoundExtension.View()});
  return false;
}

// Reports a search of the source folder that could not be read, at its start or midway: the run
// has not seen every match, so it never ends as if it had.
void ReportSearchFailed() {
  WriteError("%s: can't read the folder: %s",
             {SourceDirectory.View(), SystemReason(SearchFailure())});
  WriteText(kSearchFailedLine, {SourceDirectory.View()});
}

}  // namespace

bool CandidateTaken(const Field& path) { return PathExists(path); }

NameSearch FindFreeName() {
  SplitFileName(FoundName.View(), BaseName, FoundExtension);
  if (!PlainTargetPath.Assign({DestinationPath.View(), BaseName.View(), FoundExtension.View()})) {
    return NameSearch::kTooLong;
  }
  if (Options.skip_identical && !ComposeSourceFilePath()) return NameSearch::kTooLong;
  CandidatePath = PlainTargetPath;
  SavedBaseName = BaseName;
  while (CandidateTaken(CandidatePath)) {
    if (Options.skip_identical) {
      LastComparison = CompareFiles(SourceFilePath, CandidatePath);
      if (LastComparison.sameness == Sameness::kSame) return NameSearch::kAlreadyThere;
      if (LastComparison.sameness == Sameness::kFailed) return NameSearch::kCompareFailed;
    }
    if (RenameCounter == std::numeric_limits<std::int32_t>::max()) return NameSearch::kTooLong;
    FormatDecimal(RenameCounter, CounterText);
    ++RenameCounter;
    if (!BaseName.Assign({SavedBaseName.View(), CounterText.View()}) ||
        !CandidatePath.Assign({DestinationPath.View(), BaseName.View(), FoundExtension.View()})) {
      return NameSearch::kTooLong;
    }
  }
  return NameSearch::kFree;
}

bool CopyOneFile() {
  SplitFileName(FoundName.View(), BaseName, FoundExtension);
  if (!ComposeSourceFilePath()) return SkipMatch();
  WriteText(kProgressLine, {BaseName.View(), FoundExtension.View(), CandidatePath.View()});
  CopyOutcome outcome = RunCopyCommand(SourceFilePath, CandidatePath);
  if (outcome.result != CopyResult::kCopied) ReportFailure(outcome);
  switch (outcome.result) {
    case CopyResult::kCopied:
      return true;
    case CopyResult::kFailed:
      WriteText(kNotCopiedLine, {BaseName.View(), FoundExtension.View()});
      break;
    case CopyResult::kUnreachable:
      WriteText(kUnreachableLine, {BaseName.View(), FoundExtension.View()});
      break;
    case CopyResult::kBeyondLimit:
      WriteText(kBeyondLimitLine, {BaseName.View(), FoundExtension.View()});
      break;
  }
  return false;
}

bool CopyMatchingFiles() {
  BeginCopyRun();
  OthersOwnFilesReported = false;
  bool all_copied = true;
  Match match = FindFirstMatch(FileMask, FoundName);
  for (; match != Match::kNone && match != Match::kFailed; match = FindNextMatch(FoundName)) {
    bool copied = false;
    if (match == Match::kNameTooLong) {
      WriteText(kNameTooLongLine);
    } else if (match == Match::kNameInexact) {
      WriteText(kInexactNameLine, {FoundName.View()});
    } else if (SourceReachable()) {
      switch (FindFreeName()) {
        case NameSearch::kFree:
          copied = CopyOneFile();
          break;
        case NameSearch::kAlreadyThere:
          copied = ReportAlreadyThere();
          break;
        case NameSearch::kTooLong:
          copied = SkipMatch();
          break;
        case NameSearch::kCompareFailed:
          copied = ReportCompareFailed();
          break;
      }
    }
    all_copied = all_copied && copied;
    RenameCounter = 0;
  }
  if (match == Match::kFailed) {
    ReportSearchFailed();
    all_copied = false;
  }
  EndCopyRun();
  return all_copied;
}

}  // namespace veltram
