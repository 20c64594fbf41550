/*
 * Stands in for the platform layer with answers from a script, so the copying logic can be tested
 * without touching files. Play loads a script and clears the records; the platform functions then
 * look up their answers in Playing and note what they were asked in the variables below, which the
 * test reads back afterwards. A successful copy adds its target to the existing paths, so later
 * lookups and listings see it. The state is shared and unlocked, so one run is played at a time.
 */
#include "tests/harness/scripted_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/output_buffer.h"
#include "platform/platform.h"

namespace veltram {

namespace {
// A copy of the test's script: copies add to its existing paths while the caller's script stays as
// it was.
test::Script Playing;
std::string Output;
std::string Errors;
std::vector<std::string> Copies;
std::vector<std::string> Comparisons;
std::vector<std::string> LookedUp;
int Listings = 0;
int RunsBegun = 0;
int RunsEnded = 0;
CopySettings Settings;
// Names are appended to this as they stand, so it must end in a separator: "dst/" and "a.txt" give
// "dst/a.txt".
std::string HeldPath;
int InPlaceChecks = 0;

// The search under way: the matches of one folder, and how far it has got.
std::string TopFolder;
// Points at a list inside Playing or at kNothing, and owns neither. Play resets it, since loading
// another script can destroy the list it points to.
const std::vector<std::string>* Searching = nullptr;
std::size_t NextMatch = 0;

const std::vector<std::string> kNothing;

// The folder of a path: all before its last separator.
std::string FolderOf(std::string_view path) {
  std::size_t separator = path.rfind(kPathSeparator);
  return std::string(path.substr(0, separator == std::string_view::npos ? 0 : separator));
}

// Gives `next` as a match or a subfolder's name would come from the system.
Match Give(const std::string& next, Field& name) {
  if (next == test::kSearchFails) return Match::kFailed;
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  // The mark is cut off before the name is handed over.
  if (next.rfind(test::kInexactMark, 0) == 0) {
    name.Assign(next.substr(test::kInexactMark.size()));
    return Match::kNameInexact;
  }
  return name.Assign(next) ? Match::kFound : Match::kNameTooLong;
}

Match Yield(Field& found_name) {
  if (Searching == nullptr || NextMatch >= Searching->size()) return Match::kNone;
  // The position moves on before the entry is judged, so a failed or overlong one is not given
  // again by the next call.
  return Give((*Searching)[NextMatch++], found_name);
}

CopyOutcome Copy(const std::string& source, const std::string& target) {
  // Noted before the outcome is known, so failed copies count as asked for too.
  Copies.push_back(source + " -> " + target);
  // This list wins over copy_outcomes, and its failures return at once, without the scripted
  // delay.
  if (auto failing = Playing.failing_copies.find(target); failing != Playing.failing_copies.end()) {
    return {failing->second, CopyStep::kRunCopyProgram, CopyCheck::kCommandFailed, 0, {}, true};
  }
  CopyOutcome outcome;
  outcome.bytes = Playing.copy_bytes;
  // A scripted outcome replaces the default whole, its byte count included, so copy_bytes no
  // longer counts for that target.
  if (auto known = Playing.copy_outcomes.find(target); known != Playing.copy_outcomes.end()) {
    outcome = known->second;
  }
  if (Playing.copy_seconds > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(Playing.copy_seconds));
  }
  if (outcome.result == CopyResult::kCopied) Playing.existing.insert(target);
  return outcome;
}

Comparison Compare(const std::string& match, const std::string& taken) {
  Comparisons.push_back(match + " = " + taken);
  // Only the taken file's path picks the answer; the match is noted but does not affect it.
  auto known = Playing.comparisons.find(taken);
  return known == Playing.comparisons.end() ? Comparison{} : known->second;
}
}  // namespace

namespace test {
void Play(const Script& script) {
  Playing = script;
  Output.clear();
  Errors.clear();
  Copies.clear();
  Comparisons.clear();
  LookedUp.clear();
  Listings = 0;
  RunsBegun = 0;
  RunsEnded = 0;
  Settings = {};
  InPlaceChecks = 0;
  TopFolder.clear();
  Searching = nullptr;
  NextMatch = 0;
}
int CopyRunsBegun() { return RunsBegun; }
int CopyRunsEnded() { return RunsEnded; }
CopySettings LastSettings() { return Settings; }
const std::string& Written() { return Output; }
const std::string& ErrorsWritten() { return Errors; }
const std::vector<std::string>& CopiesAsked() { return Copies; }
const std::vector<std::string>& ComparisonsAsked() { return Comparisons; }
const std::vector<std::string>& NamesLookedUp() { return LookedUp; }
int ListingsAsked() { return Listings; }
}  // namespace test

const std::string_view kSystemHelpSwitch = "";

void StartPlatform() {}
void ClearScreen() {}
LineResult ReadLine(Field&) { return LineResult::kEnd; }
int ReadKey() { return kNoKey; }
void WriteText(std::string_view format, std::initializer_list<std::string_view> texts) {
  Output += FormatText(format, texts);
}
void WriteLine(std::string_view text) { Output += std::string(text) + "\n"; }
// No console: nothing is shown beside standard output.
void ShowOnConsole(std::string_view, std::initializer_list<std::string_view>) {}
void WriteError(std::string_view format, std::initializer_list<std::string_view> texts) {
  Errors += FormatText(format, texts) + "\n";
}
SystemError LastSystemError() { return 0; }
std::string SystemReason(SystemError error) { return "error " + std::to_string(error); }
void ExitProgram(int status) { std::exit(status); }
PathStatus LookUpPath(const Field& path) {
  if (Playing.existing.count(std::string(path.View())) > 0) return {true, 0};
  return {false, test::kNotThere};
}
bool EndsInSeparator(std::string_view path) {
  return !path.empty() && path.back() == kPathSeparator;
}
bool HoldsSeparator(std::string_view text) {
  return text.find(kPathSeparator) != std::string_view::npos;
}

Match FindFirstMatch(const Field& file_mask, Field& found_name) {
  std::string folder = FolderOf(file_mask.View());
  // The first search after Play fixes the top folder, which is answered from matches even if
  // folder_matches names it too. Other folders are answered from folder_matches, or find nothing.
  if (TopFolder.empty()) TopFolder = folder;
  auto other = Playing.folder_matches.find(folder);
  Searching = folder == TopFolder                     ? &Playing.matches
              : other != Playing.folder_matches.end() ? &other->second
                                                      : &kNothing;
  // There is one search position for all folders, so a new search drops the one under way.
  NextMatch = 0;
  return Yield(found_name);
}
Match FindNextMatch(Field& found_name) { return Yield(found_name); }
SystemError SearchFailure() { return test::kSearchFailure; }

int CompareNames(std::string_view a, std::string_view b) {
#ifdef _WIN32
  // Folding to upper case also settles where signs between the cases sort: "_" comes after "a", as
  // it does after "A".
  auto fold = [](std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
  };
  return fold(a).compare(fold(b));
#else
  return a.compare(b);
#endif
}

// Keeps no position of its own: the caller passes the last name given and gets the next above it.
// With "b" and "a" listed, an empty start gives "a", then "a" gives "b", and "b" gives none. It
// leaves the match search alone, so the two can alternate.
Match FindNextFolder(const Field& folder, std::string_view after, Field& name) {
  auto listed = Playing.subfolders.find(std::string(folder.View()));
  if (listed == Playing.subfolders.end()) return Match::kNone;
  std::vector<std::string> names = listed->second;
  // A failing listing fails wherever the walk is in it.
  if (std::find(names.begin(), names.end(), test::kSearchFails) != names.end()) {
    return Match::kFailed;
  }
  // The caller's last name comes without the mark, so entries are sorted and compared without it
  // as well.
  auto shown = [](const std::string& entry) {
    return entry.rfind(test::kInexactMark, 0) == 0 ? entry.substr(test::kInexactMark.size())
                                                   : entry;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return CompareNames(shown(a), shown(b)) < 0;
  });
  for (const std::string& next : names) {
    if (after.empty() || CompareNames(shown(next), after) > 0) return Give(next, name);
  }
  return Match::kNone;
}

bool ReachableExactly(const Field& path) {
  return Playing.unreachable.count(std::string(path.View())) == 0;
}
void BeginCopyRun(const CopySettings& settings) {
  ++RunsBegun;
  Settings = settings;
}
LeftBehind EndCopyRun() {
  ++RunsEnded;
  return Playing.left_at_end;
}
Comparison CompareFiles(const Field& match, const Field& taken) {
  return Compare(std::string(match.View()), std::string(taken.View()));
}

PathStatus HoldDestination(const Field& path) {
  HeldPath = path.View();
  return {true, 0};
}
bool DestinationInPlace() {
  // A negative limit means in place at every check. With 2, the first two checks succeed and the
  // third fails; with 0, the first one already fails.
  return Playing.destination_checks_in_place < 0 ||
         InPlaceChecks++ < Playing.destination_checks_in_place;
}
PathStatus LookUpInDestination(std::string_view name) {
  LookedUp.emplace_back(name);
  if (Playing.existing.count(HeldPath + std::string(name)) > 0) return {true, 0};
  return {false, test::kNotThere};
}
SystemError ListDestination(std::vector<DestinationEntry>& entries) {
  ++Listings;
  // Cleared before the error is returned, so a failed listing leaves no entries from an earlier
  // one.
  entries.clear();
  if (Playing.listing_error != 0) return Playing.listing_error;
  for (const std::string& path : Playing.existing) {
    if (path.size() <= HeldPath.size() || path.compare(0, HeldPath.size(), HeldPath) != 0) continue;
    std::string name = path.substr(HeldPath.size());
    // Only direct children are listed: under "dst/", "dst/a.txt" gives "a.txt" and "dst/sub/b.txt"
    // is passed over.
    if (name.find(kPathSeparator) != std::string::npos) continue;
    entries.push_back({name, Playing.not_regular.count(path) == 0, 0});
  }
  return 0;
}
Comparison CompareWithTaken(const Field& match, std::string_view taken) {
  return Compare(std::string(match.View()), HeldPath + std::string(taken));
}
CopyOutcome RunCopyCommand(const Field& source, std::string_view name) {
  return Copy(std::string(source.View()), HeldPath + std::string(name));
}
void EndInterrupted() {
  // The run's own record goes where a death test reads it.
  std::fputs(Errors.c_str(), stderr);
  // _Exit runs no destructors or exit handlers and need not flush streams, so the record is pushed
  // out first.
  std::fflush(stderr);
  std::_Exit(test::kInterruptedStatus);
}
bool InterpreterWouldChange(std::string_view text) {
  return Playing.under_wine && text.find_first_of("%!") != std::string_view::npos;
}
void ShowProgress(std::string_view) {}
void EraseProgress() {}
void DiscardTypedKeys() {}
bool AnswersTypedAtConsole() { return false; }
bool OutputIsConsole() { return false; }
std::string HomeFolder() { return {}; }

}  // namespace veltram
