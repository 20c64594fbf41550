// The platform operations that the dialogue and the copy run call, without side effects, so that
// their pure parts can be fuzzed in one process.

#include <cstdlib>

#include "fuzz/fake_platform.h"
#include "platform/platform.h"

namespace veltram {

namespace fuzz {
// Null until a target sets it, so LookUpPath has to test it before the call.
bool (*PathExistsHook)(const Field& path) = nullptr;
}  // namespace fuzz

void StartPlatform() {}
void ClearScreen() {}
// Reports the end of input at once and leaves the field untouched, so a caller never waits for an
// answer.
LineResult ReadLine(Field&) { return LineResult::kEnd; }
int ReadKey() { return kNoKey; }
void WriteText(std::string_view, std::initializer_list<std::string_view>) {}
void WriteLine(std::string_view) {}
void ShowOnConsole(std::string_view, std::initializer_list<std::string_view>) {}
// Unlike the other operations here, this one has a real effect: it ends the whole fuzzing process
// and never returns to its caller.
void ExitProgram(int status) { std::exit(status); }
PathStatus LookUpPath(const Field& path) {
  bool exists = fuzz::PathExistsHook && fuzz::PathExistsHook(path);
  return {exists, exists ? 0u : 2u};
}
// A search ends at its first call, with the second field left as it was.
Match FindFirstMatch(const Field&, Field&) { return Match::kNone; }
Match FindNextMatch(Field&) { return Match::kNone; }
SystemError SearchFailure() { return 0; }
// The empty test comes first because back() on an empty view is undefined.
bool EndsInSeparator(std::string_view path) {
  return !path.empty() && path.back() == kPathSeparator;
}
bool HoldsSeparator(std::string_view text) {
  return text.find(kPathSeparator) != std::string_view::npos;
}
bool ReachableExactly(const Field&) { return true; }
void BeginCopyRun(const CopySettings&) {}
LeftBehind EndCopyRun() { return {}; }
CopyOutcome RunCopyCommand(const Field&, const Field&) {
  return {CopyResult::kFailed, CopyStep::kRunCopyProgram, CopyCheck::kCommandFailed};
}
Comparison CompareFiles(const Field&, const Field&) { return {}; }
void WriteError(std::string_view, std::initializer_list<std::string_view>) {}
SystemError LastSystemError() { return 0; }
std::string SystemReason(SystemError) { return {}; }

}  // namespace veltram
