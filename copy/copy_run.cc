#include "copy/copy_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "copy/file_names.h"
#include "platform/platform.h"
#include "text/progress.h"

namespace veltram {

Field SourceDirectory;
Field FileMask;
Field DestinationPath;
RunOptions JobOptions;

Field FoundName;
Field FoundFolder;
Field BaseName;
Field FoundExtension;
Field CandidateName;
Field CandidatePath;
std::int32_t RenameCounter = 0;

namespace {

Field SavedBaseName;   // The stem of the match while numbered stems are tried.
Field CounterText;     // RenameCounter in decimal.
Field SourceFilePath;  // The file being copied.
Field NameMask;        // The bare part of the mask: "*.*", "*.jpg".
Field FolderPath;      // The folder whose matches are being taken: the source or one under it.
Field FolderMask;      // FolderPath, a separator and NameMask.
// Where each level of FoundFolder starts: the depth of the walk, which the 255-character limit
// bounds. The names of the folders walked are FoundFolder itself, so nothing else is kept.
std::vector<std::size_t> FolderStarts;

// The run's lines go out byte for byte as they stand, the two blanks that end the progress line
// included: scripts read them. Change none of them lightly. Each names a match by its path under
// the source, which is its bare name for a match of the source folder itself.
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
    "%s%s >>> SKIPPED: name outside the system's code page!\n";
constexpr std::string_view kSearchFailedLine = "ERROR: Source directory %s could not be read!\n";
constexpr std::string_view kAlreadyThereLine = "%s%s is already there as %s\n";
constexpr std::string_view kSeparator{&kPathSeparator, 1};

// Why a line above was written, on standard error after "veltram: ".
constexpr std::string_view kSourcePathTooLong =
    "%s%s: its path in the source is longer than 255 characters";
constexpr std::string_view kTargetPathTooLong =
    "%s%s: its copy's path in the destination would be longer than 255 characters";
constexpr std::string_view kFolderPathTooLong =
    "%s%s: the folder's path is longer than 255 characters; nothing in it is copied";
constexpr std::string_view kNameTooLongReason =
    "%s: holds a file whose name is longer than 255 characters";
constexpr std::string_view kInexactNameReason =
    "%s%s: its name holds a character outside the system's code page";
constexpr std::string_view kFolderUnreadable = "%s: can't read the folder: %s";
constexpr std::string_view kSubfolderTooLong = "a subfolder's name is longer than 255 characters";
constexpr std::string_view kSubfolderInexact =
    "a subfolder's name holds a character outside the system's code page";
constexpr std::string_view kLeftBehindLine = "%s: can't remove the program's private directory: %s";
constexpr std::string_view kTimesNotKept =
    "%s: the modification times of the copies could not be kept there; the copies are made";
constexpr std::string_view kInterruptedLine = "%s%s was not copied: %s";

// A run that took longer than this gives the bytes and the time in its tally too.
constexpr double kTallyTimedAfterSeconds = 3;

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

std::string_view CheckReason(CopyCheck check) {
  return kCheckReasons[static_cast<std::size_t>(check)];
}

// Names as the system orders and matches them, for the names that the run keeps.
struct NameOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNames(a, b) < 0; }
};

// What the run knows of a name in the destination, for --skip-identical.
struct KnownEntry {
  bool regular_file = false;
  // In a dry run, the match whose copy would stand under the name: it is compared in its place.
  std::string would_hold;
};

// What one run has said and seen; set afresh at its start.
struct RunState {
  // Said once a run, since each holds for every file of the destination; each file keeps its
  // ERROR line.
  bool others_own_files_said = false;
  bool no_copy_program_said = false;
  bool times_not_kept_said = false;
  // Once the destination's path leads elsewhere, nothing more is copied, even should it lead
  // back: what happened to the folder meanwhile is not known.
  bool destination_moved = false;
  // True once the destination folder could not be written out at the end of the run.
  bool destination_unflushed = false;
  // The destination as listed once for --skip-identical, with the names that this run took since.
  bool listed = false;
  SystemError listing_error = 0;
  std::map<std::string, KnownEntry, NameOrder> entries;
  // The names that a dry run would have taken: they count as taken, as the copies would.
  std::set<std::string, NameOrder> would_take;
  // The tally.
  std::uint64_t copied = 0;
  std::uint64_t already_there = 0;
  std::uint64_t not_copied = 0;
  std::uint64_t folders_not_read = 0;
  std::uint64_t bytes = 0;
};
RunState Run;

// Which path of a match did not fit, when the free-name search gave kTooLong.
bool SourcePathTooLong = false;

// The comparison that ended the last free-name search, when one did.
Comparison LastComparison;

// What happened to one match.
enum class Fate { kCopied, kAlreadyThere, kNotCopied };

// Writes why the copy of the current match failed, in one line on standard error.
void ReportFailure(const CopyOutcome& outcome) {
  bool* said = outcome.check == CopyCheck::kOthersOwnFiles  ? &Run.others_own_files_said
               : outcome.check == CopyCheck::kNoCopyProgram ? &Run.no_copy_program_said
                                                            : nullptr;
  if (said != nullptr) {
    if (*said) return;
    *said = true;
  }
  const StepText& step = kStepTexts[static_cast<std::size_t>(outcome.step)];
  std::string reason = outcome.check == CopyCheck::kSystemError
                           ? SystemReason(outcome.error)
                           : std::string(CheckReason(outcome.check));
  std::string_view path = step.path == NamedPath::kSource   ? SourceFilePath.View()
                          : step.path == NamedPath::kTarget ? CandidatePath.View()
                                                            : DestinationPath.View();
  std::string format = "%s%s: " + std::string(step.tried) + ": %s";
  WriteError(format, {FoundFolder.View(), FoundName.View(), path, reason});
}

// Says what the copy command could not clear away; and when the destination folder could not
// be written out, that the names given may not survive a power cut, so the run is no success.
void ReportLeftBehind(const LeftBehind& left) {
  if (!left.Empty()) WriteError(kLeftBehindLine, {left.path, SystemReason(left.error)});
  if (left.unflushed == 0) return;
  const StepText& step = kStepTexts[static_cast<std::size_t>(CopyStep::kFlushDestination)];
  WriteError("%s: " + std::string(step.tried) + ": %s",
             {DestinationPath.View(), DestinationPath.View(), SystemReason(left.unflushed)});
  Run.destination_unflushed = true;
}

// The path of the match in the source; false when it won't fit a field.
bool ComposeSourceFilePath() {
  return SourceFilePath.Assign(
      {SourceDirectory.View(), kSeparator, FoundFolder.View(), FoundName.View()});
}

// Reports a match whose paths won't fit a field, in place of its progress line.
Fate SkipMatch() {
  WriteText(kSkippedLine, {FoundFolder.View(), FoundName.View()});
  WriteError(SourcePathTooLong ? kSourcePathTooLong : kTargetPathTooLong,
             {FoundFolder.View(), FoundName.View()});
  return Fate::kNotCopied;
}

// Gives a match that was not copied its ERROR line, after the line that says why.
Fate ReportNotCopied(const CopyOutcome& outcome) {
  ReportFailure(outcome);
  WriteText(kNotCopiedLine, {FoundFolder.View(), FoundName.View()});
  return Fate::kNotCopied;
}

// Gives a match that the system's paths, or the command interpreter, can't reach under its own
// name (a device's, say) its line before any target is sought for it, which could only look taken
// or lead elsewhere.
Fate ReportUnreachable(CopyCheck check) {
  ReportFailure({CopyResult::kUnreachable, CopyStep::kReachSource, check, 0, {}, true});
  WriteText(kUnreachableLine, {FoundFolder.View(), FoundName.View()});
  return Fate::kNotCopied;
}

// Reports a search of a folder that could not be read, at its start or midway: the run has not
// seen every match there, so it never ends as if it had.
void ReportFolderFailed(std::string_view reason) {
  WriteError(kFolderUnreadable, {FolderPath.View(), reason});
  WriteText(kSearchFailedLine, {FolderPath.View()});
  ++Run.folders_not_read;
}

// The interruption ends the program at once, as the signal or Ctrl+C would have, once the run has
// said which file it cut short: its progress line stands above as if it had been copied.
[[noreturn]] void EndAfterInterruption() {
  WriteError(kInterruptedLine,
             {FoundFolder.View(), FoundName.View(), CheckReason(CopyCheck::kInterrupted)});
  ReportLeftBehind(EndCopyRun());
  EndInterrupted();
}

// Sets CandidateName to BaseName and FoundExtension, and CandidatePath to it in the destination;
// false when the path won't fit a field.
bool TryName() {
  return CandidateName.Assign({BaseName.View(), FoundExtension.View()}) &&
         CandidatePath.Assign({DestinationPath.View(), CandidateName.View()});
}

// Lists the destination, once a run: what --skip-identical compares with.
void ListOnce() {
  if (Run.listed) return;
  Run.listed = true;
  std::vector<DestinationEntry> listing;
  Run.listing_error = ListDestination(listing);
  for (DestinationEntry& entry : listing) {
    Run.entries.emplace(std::move(entry.name), KnownEntry{entry.regular_file, {}});
  }
}

// Looks for the match's bytes under its own name and every numbered name of it that the
// destination holds, gaps or not, in the order in which the free-name search would try them:
// kAlreadyThere with CandidatePath naming the file as the destination has it, kCompareFailed, or
// kFree when no file there holds them.
NameSearch FindSameBytes() {
  ListOnce();
  if (Run.listing_error != 0) {
    CandidatePath = DestinationPath;
    LastComparison = {Sameness::kFailed,
                      {CopyResult::kFailed,
                       CopyStep::kCompareTaken,
                       CopyCheck::kSystemError,
                       Run.listing_error,
                       {},
                       true}};
    return NameSearch::kCompareFailed;
  }
  // Every numbered name starts with the stem, so they stand together from it on in the names'
  // order.
  std::vector<std::pair<std::int64_t, const std::map<std::string, KnownEntry>::value_type*>> found;
  std::string_view stem = SavedBaseName.View();
  for (auto entry = Run.entries.lower_bound(stem); entry != Run.entries.end(); ++entry) {
    std::string_view name = entry->first;
    if (name.size() < stem.size() || CompareNames(name.substr(0, stem.size()), stem) != 0) break;
    if (!entry->second.regular_file) continue;
    if (auto place = PlaceAmongNumberedNames(name, stem, FoundExtension.View())) {
      found.emplace_back(*place, &*entry);
    }
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [place, entry] : found) {
    if (!CandidateName.Assign(entry->first) ||
        !CandidatePath.Assign({DestinationPath.View(), CandidateName.View()})) {
      continue;
    }
    Field would_hold;
    LastComparison =
        entry->second.would_hold.empty() || !would_hold.Assign(entry->second.would_hold)
            ? CompareWithTaken(SourceFilePath, CandidateName.View())
            : CompareFiles(SourceFilePath, would_hold);
    if (LastComparison.sameness == Sameness::kSame) return NameSearch::kAlreadyThere;
    if (LastComparison.sameness == Sameness::kFailed) return NameSearch::kCompareFailed;
  }
  return NameSearch::kFree;
}

// A name that this run has just taken: later matches count it as taken, and --skip-identical
// compares them with it.
void NoteTaken() {
  std::string name(CandidateName.View());
  if (JobOptions.dry_run) Run.would_take.insert(name);
  if (Run.listed) {
    KnownEntry entry{true, JobOptions.dry_run ? std::string(SourceFilePath.View()) : std::string()};
    Run.entries.insert_or_assign(std::move(name), std::move(entry));
  }
}

// One match of the folder being searched.
Fate TakeMatch(Match match) {
  if (match == Match::kNameTooLong) {
    WriteText(kNameTooLongLine);
    WriteError(kNameTooLongReason, {FolderPath.View()});
    return Fate::kNotCopied;
  }
  if (match == Match::kNameInexact) {
    WriteText(kInexactNameLine, {FoundFolder.View(), FoundName.View()});
    WriteError(kInexactNameReason, {FoundFolder.View(), FoundName.View()});
    return Fate::kNotCopied;
  }
  SplitFileName(FoundName.View(), BaseName, FoundExtension);
  if (!Run.destination_moved && !DestinationInPlace()) Run.destination_moved = true;
  if (Run.destination_moved) {
    CandidatePath = DestinationPath;
    return ReportNotCopied({CopyResult::kFailed,
                            CopyStep::kHoldDestination,
                            CopyCheck::kDestinationMoved,
                            0,
                            {},
                            true});
  }
  if (!ComposeSourceFilePath()) {
    SourcePathTooLong = true;
    return SkipMatch();
  }
  // The source folder and the destination were refused at their answers if the interpreter
  // would change them; what a match adds to them is checked here.
  if (InterpreterWouldChange(FoundFolder.View()) || InterpreterWouldChange(FoundName.View())) {
    return ReportUnreachable(CopyCheck::kInterpreterChanges);
  }
  if (!ReachableExactly(SourceFilePath)) return ReportUnreachable(CopyCheck::kNameChanged);
  switch (FindFreeName()) {
    case NameSearch::kFree:
      return CopyOneFile() ? Fate::kCopied : Fate::kNotCopied;
    case NameSearch::kAlreadyThere:
      WriteText(kAlreadyThereLine, {FoundFolder.View(), FoundName.View(), CandidatePath.View()});
      return Fate::kAlreadyThere;
    case NameSearch::kTooLong:
      return SkipMatch();
    case NameSearch::kCompareFailed:
      // Whether it is already there is not known, so it is neither copied nor passed over as done.
      return ReportNotCopied(LastComparison.failure);
  }
  return Fate::kNotCopied;
}

// Takes every match of the folder that FolderMask names; false when its search failed, at its
// start or midway, which is then reported.
bool TakeMatchesOfFolder() {
  Match match = FindFirstMatch(FolderMask, FoundName);
  for (; match != Match::kNone && match != Match::kFailed; match = FindNextMatch(FoundName)) {
    switch (TakeMatch(match)) {
      case Fate::kCopied:
        ++Run.copied;
        break;
      case Fate::kAlreadyThere:
        ++Run.already_there;
        break;
      case Fate::kNotCopied:
        ++Run.not_copied;
        break;
    }
    RenameCounter = 0;
  }
  if (match != Match::kFailed) return true;
  ReportFolderFailed(SystemReason(SearchFailure()));
  return false;
}

// Sets FolderPath and FolderMask for the folder that FoundFolder names; false when they won't
// fit a field.
bool ComposeFolder() {
  if (FoundFolder.Empty()) {
    FolderPath = SourceDirectory;
    FolderMask = FileMask;
    return true;
  }
  std::string_view under = FoundFolder.View().substr(0, FoundFolder.Size() - 1);
  return FolderPath.Assign({SourceDirectory.View(), kSeparator, under}) &&
         FolderMask.Assign({FolderPath.View(), kSeparator, NameMask.View()});
}

// Goes down into the subfolder `name` of the folder being walked; false, with nothing changed,
// when its paths won't fit a field.
bool EnterFolder(std::string_view name) {
  std::size_t start = FoundFolder.Size();
  if (FoundFolder.Append({name, kSeparator}) && ComposeFolder()) {
    FolderStarts.push_back(start);
    return true;
  }
  FoundFolder.Assign(FoundFolder.View().substr(0, start));
  ComposeFolder();
  return false;
}

// Goes back up from the folder being walked, and gives its name in `left`: the walk goes on
// after it.
void LeaveFolder(Field& left) {
  std::size_t start = FolderStarts.back();
  FolderStarts.pop_back();
  left.Assign(FoundFolder.View().substr(start, FoundFolder.Size() - start - 1));
  FoundFolder.Assign(FoundFolder.View().substr(0, start));
  ComposeFolder();
}

// Walks every folder under the source, depth first, each folder's subfolders in the order of
// their names: each one's matches, then its own subfolders. The walk keeps no list of folders:
// the folder system is asked each time for the first subfolder after the one left last.
void WalkSubfolders() {
  Field after;
  Field name;
  for (;;) {
    Match found = FindNextFolder(FolderPath, after.View(), name);
    // A folder that gives no name past the last one would hold the walk in place.
    bool advances =
        found == Match::kFound && (after.Empty() || CompareNames(name.View(), after.View()) > 0);
    if (advances) {
      if (!EnterFolder(name.View())) {
        WriteText(kSkippedLine, {FoundFolder.View(), name.View()});
        WriteError(kFolderPathTooLong, {FoundFolder.View(), name.View()});
        ++Run.folders_not_read;
        after = name;
        continue;
      }
      after.Clear();
      // A folder that can't be read is reported once; what lies under it is not walked.
      if (!TakeMatchesOfFolder()) LeaveFolder(after);
      continue;
    }
    if (found == Match::kFailed) {
      ReportFolderFailed(SystemReason(SearchFailure()));
    } else if (found != Match::kNone) {
      ReportFolderFailed(found == Match::kNameInexact ? kSubfolderInexact : kSubfolderTooLong);
    }
    if (FolderStarts.empty()) return;
    LeaveFolder(after);
  }
}

// The tally: how many matches were copied, already there, and not copied, and for a long run the
// bytes and the time; one line on standard error, so that standard output stays as it was.
void WriteTally(std::chrono::steady_clock::duration took) {
  auto count = [](std::uint64_t n) { return std::to_string(n); };
  std::string line = JobOptions.dry_run
                         ? "dry run, nothing copied: " + count(Run.copied) + " would be copied, " +
                               count(Run.already_there) + " already there, " +
                               count(Run.not_copied) + " would not be copied"
                         : count(Run.copied) + " copied, " + count(Run.already_there) +
                               " already there, " + count(Run.not_copied) + " not copied";
  if (Run.folders_not_read > 0) {
    line += ", " + count(Run.folders_not_read) +
            (Run.folders_not_read == 1 ? " folder not read" : " folders not read");
  }
  double seconds = std::chrono::duration<double>(took).count();
  if (!JobOptions.dry_run && seconds >= kTallyTimedAfterSeconds) {
    line += " (" + ShownSize(Run.bytes) + " in " + ShownDuration(seconds) + ")";
  }
  WriteError("%s", {line});
}

}  // namespace

bool CandidateTaken(std::string_view name) {
  if (LookUpInDestination(name).exists) return true;
  return JobOptions.dry_run && Run.would_take.contains(name);
}

NameSearch FindFreeName() {
  SplitFileName(FoundName.View(), BaseName, FoundExtension);
  SavedBaseName = BaseName;
  SourcePathTooLong = false;
  if (!TryName()) return NameSearch::kTooLong;
  if (JobOptions.skip_identical) {
    if (!ComposeSourceFilePath()) {
      SourcePathTooLong = true;
      return NameSearch::kTooLong;
    }
    if (NameSearch same = FindSameBytes(); same != NameSearch::kFree) return same;
    TryName();  // Fitted above.
  }
  while (CandidateTaken(CandidateName.View())) {
    // A name taken since the listing is compared as the search comes to it.
    if (JobOptions.skip_identical && !Run.entries.contains(CandidateName.View())) {
      LastComparison = CompareWithTaken(SourceFilePath, CandidateName.View());
      if (LastComparison.sameness == Sameness::kSame) return NameSearch::kAlreadyThere;
      if (LastComparison.sameness == Sameness::kFailed) return NameSearch::kCompareFailed;
    }
    if (RenameCounter == std::numeric_limits<std::int32_t>::max()) return NameSearch::kTooLong;
    FormatDecimal(RenameCounter, CounterText);
    ++RenameCounter;
    if (!BaseName.Assign({SavedBaseName.View(), CounterText.View()}) || !TryName()) {
      return NameSearch::kTooLong;
    }
  }
  return NameSearch::kFree;
}

bool CopyOneFile() {
  if (!ComposeSourceFilePath()) {
    SourcePathTooLong = true;
    SkipMatch();
    return false;
  }
  WriteText(kProgressLine, {FoundFolder.View(), FoundName.View(), CandidatePath.View()});
  if (JobOptions.dry_run) {
    NoteTaken();
    return true;
  }
  CopyOutcome outcome = RunCopyCommand(SourceFilePath, CandidateName.View());
  ReportLeftBehind(outcome.left_behind);
  switch (outcome.result) {
    case CopyResult::kCopied:
      if (!outcome.times_kept && !Run.times_not_kept_said) {
        Run.times_not_kept_said = true;
        WriteError(kTimesNotKept, {DestinationPath.View()});
      }
      Run.bytes += outcome.bytes;
      NoteTaken();
      return true;
    case CopyResult::kInterrupted:
      EndAfterInterruption();
    case CopyResult::kFailed:
      ReportNotCopied(outcome);
      break;
    case CopyResult::kUnreachable:
      ReportFailure(outcome);
      WriteText(kUnreachableLine, {FoundFolder.View(), FoundName.View()});
      break;
    case CopyResult::kBeyondLimit:
      ReportFailure(outcome);
      WriteText(kBeyondLimitLine, {FoundFolder.View(), FoundName.View()});
      break;
  }
  return false;
}

bool CopyMatchingFiles() {
  auto start = std::chrono::steady_clock::now();
  Run = {};
  FoundFolder.Clear();
  FolderStarts.clear();
  NameMask.Assign(FileMask.Size() > SourceDirectory.Size()
                      ? FileMask.View().substr(SourceDirectory.Size() + 1)
                      : std::string_view("*.*"));
  ComposeFolder();
  // A dry run sets nothing up: it writes nothing anywhere.
  if (!JobOptions.dry_run) BeginCopyRun(CopySettings{JobOptions.verify});
  // The source folder that can't be read ends the run: nothing under it can be either.
  if (TakeMatchesOfFolder() && JobOptions.subfolders) WalkSubfolders();
  if (!JobOptions.dry_run) ReportLeftBehind(EndCopyRun());
  WriteTally(std::chrono::steady_clock::now() - start);
  bool all_done = Run.not_copied == 0 && Run.folders_not_read == 0 && !Run.destination_unflushed;
  Run = {};
  return all_done;
}

}  // namespace veltram
