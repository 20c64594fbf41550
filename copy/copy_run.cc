#include "copy/copy_run.h"

#include <limits>
#include <string>
#include <string_view>

#include "copy/file_names.h"
#include "platform/platform.h"

namespace veltram {

Field SourceDirectory;
Field FileMask;
Field DestinationPath;
RunOptions JobOptions;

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

struct StepText {
  std::string_view tried;  // "%s" is the path named.
  NamedPath path;
};

// What each step of a copy tried, in the order of CopyStep, and why each of the program's own
// checks failed, in the order of CopyCheck: both from the lists beside their enumerators, so that
// no step or check goes without its text.
constexpr StepText kStepTexts[] = {
#define VELTRAM_STEP_TEXT(name, tried, named) {tried, NamedPath::named},
    VELTRAM_COPY_STEPS(VELTRAM_STEP_TEXT)
#undef VELTRAM_STEP_TEXT
};
constexpr std::string_view kCheckReasons[] = {
#define VELTRAM_CHECK_REASON(name, reason) reason,
    VELTRAM_COPY_CHECKS(VELTRAM_CHECK_REASON)
#undef VELTRAM_CHECK_REASON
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
  const StepText& step = kStepTexts[static_cast<std::size_t>(outcome.step)];
  std::string reason = outcome.check == CopyCheck::kSystemError
                           ? SystemReason(outcome.error)
                           : std::string(kCheckReasons[static_cast<std::size_t>(outcome.check)]);
  std::string_view path = step.path == NamedPath::kSource   ? SourceFilePath.View()
                          : step.path == NamedPath::kTarget ? CandidatePath.View()
                                                            : DestinationPath.View();
  std::string format = "%s%s: " + std::string(step.tried) + ": %s";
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
  ReportFailure(
      {CopyResult::kUnreachable, CopyStep::kReachSource, CopyCheck::kNameChanged, 0, {}, true});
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
  if (JobOptions.skip_identical && !ComposeSourceFilePath()) return NameSearch::kTooLong;
  CandidatePath = PlainTargetPath;
  SavedBaseName = BaseName;
  while (CandidateTaken(CandidatePath)) {
    if (JobOptions.skip_identical) {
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
    case CopyResult::kInterrupted:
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
  BeginCopyRun({.verify = JobOptions.verify});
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
  LeftBehind left = EndCopyRun();
  if (!left.Empty()) {
    WriteError("%s: can't remove the program's private directory: %s",
               {left.path, SystemReason(left.error)});
  }
  // The names given may not survive a power cut: the run is no success.
  if (left.unflushed != 0) {
    const StepText& step = kStepTexts[static_cast<std::size_t>(CopyStep::kFlushDestination)];
    WriteError("%s: " + std::string(step.tried) + ": %s",
               {DestinationPath.View(), DestinationPath.View(), SystemReason(left.unflushed)});
    all_copied = false;
  }
  return all_copied;
}

}  // namespace veltram
