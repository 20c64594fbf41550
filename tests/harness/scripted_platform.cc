#include "tests/harness/scripted_platform.h"

#include <cstdlib>

#include "platform/output_buffer.h"
#include "platform/platform.h"

namespace veltram {

namespace {
test::Script Playing;
std::size_t NextMatch = 0;
std::string Output;
std::string Errors;
std::vector<std::string> Copies;
std::vector<std::string> Comparisons;

int RunsBegun = 0;
int RunsEnded = 0;

Match Yield(Field& found_name) {
  if (NextMatch >= Playing.matches.size()) return Match::kNone;
  const std::string& next = Playing.matches[NextMatch++];
  if (next == test::kSearchFails) return Match::kFailed;
  if (next.rfind(test::kInexactMark, 0) == 0) {
    found_name.Assign(next.substr(test::kInexactMark.size()));
    return Match::kNameInexact;
  }
  return found_name.Assign(next) ? Match::kFound : Match::kNameTooLong;
}
}  // namespace

namespace test {
void Play(const Script& script) {
  Playing = script;
  NextMatch = 0;
  Output.clear();
  Errors.clear();
  Copies.clear();
  Comparisons.clear();
  RunsBegun = 0;
  RunsEnded = 0;
}
int CopyRunsBegun() { return RunsBegun; }
int CopyRunsEnded() { return RunsEnded; }
const std::string& Written() { return Output; }
const std::string& ErrorsWritten() { return Errors; }
const std::vector<std::string>& CopiesAsked() { return Copies; }
const std::vector<std::string>& ComparisonsAsked() { return Comparisons; }
}  // namespace test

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
Match FindFirstMatch(const Field&, Field& found_name) {
  NextMatch = 0;
  return Yield(found_name);
}
Match FindNextMatch(Field& found_name) { return Yield(found_name); }
SystemError SearchFailure() { return test::kSearchFailure; }
bool EndsInSeparator(std::string_view path) {
  return !path.empty() && path.back() == kPathSeparator;
}
bool HoldsSeparator(std::string_view text) {
  return text.find(kPathSeparator) != std::string_view::npos;
}
bool ReachableExactly(const Field& path) {
  return Playing.unreachable.count(std::string(path.View())) == 0;
}
void BeginCopyRun(const CopySettings&) { ++RunsBegun; }
LeftBehind EndCopyRun() {
  ++RunsEnded;
  return {};
}
CopyOutcome RunCopyCommand(const Field& source, const Field& target_field) {
  std::string target(target_field.View());
  Copies.push_back(std::string(source.View()) + " -> " + target);
  if (auto failing = Playing.failing_copies.find(target); failing != Playing.failing_copies.end()) {
    return {failing->second, CopyStep::kRunCopyProgram, CopyCheck::kCommandFailed};
  }
  Playing.existing.insert(target);
  return {};
}

Comparison CompareFiles(const Field& match, const Field& taken_field) {
  std::string taken(taken_field.View());
  Comparisons.push_back(std::string(match.View()) + " = " + taken);
  auto known = Playing.comparisons.find(taken);
  return known == Playing.comparisons.end() ? Comparison{} : known->second;
}

}  // namespace veltram
