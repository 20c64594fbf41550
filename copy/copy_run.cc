#include "copy/copy_run.h"

#include <limits>
#include <string_view>

#include "platform/file_names.h"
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

constexpr std::string_view kProgressLine = "%s%s >>> %s  \n";
constexpr std::string_view kSkippedLine = "%s%s >>> SKIPPED: path longer than 255 characters!\n";
constexpr std::string_view kNameTooLongLine =
    "SKIPPED: a file whose name is longer than 255 characters!\n";
constexpr std::string_view kNotCopiedLine = "ERROR: %s%s was not copied!\n";
constexpr std::string_view kSeparator{&kPathSeparator, 1};

// Reports a match whose paths won't fit a field, in place of its progress line.
bool SkipMatch() {
  SplitFileName(FoundName.View(), BaseName, FoundExtension);
  WriteText(kSkippedLine, {BaseName.View(), FoundExtension.View()});
  return false;
}

}  // namespace

bool CandidateTaken(const Field& path) { return PathExists(path); }

bool FindFreeName() {
  SplitFileName(FoundName.View(), BaseName, FoundExtension);
  if (!PlainTargetPath.Assign({DestinationPath.View(), BaseName.View(), FoundExtension.View()})) {
    return false;
  }
  CandidatePath = PlainTargetPath;
  SavedBaseName = BaseName;
  while (CandidateTaken(CandidatePath)) {
    if (RenameCounter == std::numeric_limits<std::int32_t>::max()) return false;
    FormatDecimal(RenameCounter, CounterText);
    ++RenameCounter;
    if (!BaseName.Assign({SavedBaseName.View(), CounterText.View()}) ||
        !CandidatePath.Assign({DestinationPath.View(), BaseName.View(), FoundExtension.View()})) {
      return false;
    }
  }
  return true;
}

bool CopyOneFile() {
  SplitFileName(FoundName.View(), BaseName, FoundExtension);
  if (!SourceFilePath.Assign(
          {SourceDirectory.View(), kSeparator, BaseName.View(), FoundExtension.View()})) {
    return SkipMatch();
  }
  WriteText(kProgressLine, {BaseName.View(), FoundExtension.View(), CandidatePath.View()});
  if (RunCopyCommand(SourceFilePath, CandidatePath)) return true;
  WriteText(kNotCopiedLine, {BaseName.View(), FoundExtension.View()});
  return false;
}

bool CopyMatchingFiles() {
  bool all_copied = true;
  for (Match match = FindFirstMatch(FileMask, FoundName); match != Match::kNone;
       match = FindNextMatch(FoundName)) {
    bool copied = false;
    if (match == Match::kNameTooLong) {
      WriteText(kNameTooLongLine);
    } else {
      copied = FindFreeName() ? CopyOneFile() : SkipMatch();
    }
    all_copied = all_copied && copied;
    RenameCounter = 0;
  }
  return all_copied;
}

}  // namespace veltram
