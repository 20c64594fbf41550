/*
 * Plays the platform from memory: searches step through the script's names, while text written and
 * copies asked for are recorded for the test to read back. The state is shared by the whole
 * process, so Play must run before each scenario, or the last one's records and added paths
 * remain.
 */
#include "scripted_platform.h"

#include <cstdlib>

#include "platform/output_buffer.h"
#include "platform/platform.h"

namespace veltram {

namespace {
testing::Script Playing;
std::size_t NextMatch = 0;
std::string Output;
std::vector<std::string> Copies;

Match Yield(Field& found_name) {
  if (NextMatch >= Playing.matches.size()) return Match::kNone;
  // The position advances even when the name doesn't fit, so the next call goes on to the
  // following name.
  return found_name.Assign(Playing.matches[NextMatch++]) ? Match::kFound : Match::kNameTooLong;
}
}  // namespace

namespace testing {
void Play(const Script& script) {
  Playing = script;
  NextMatch = 0;
  Output.clear();
  Copies.clear();
}
const std::string& Written() { return Output; }
const std::vector<std::string>& CopiesAsked() { return Copies; }
}  // namespace testing

void StartPlatform() {}
void ClearScreen() {}
LineResult ReadLine(Field&) { return LineResult::kEnd; }
int ReadKey() { return kNoKey; }
void WriteText(std::string_view format, std::initializer_list<std::string_view> texts) {
  Output += FormatText(format, texts);
}
void WriteLine(std::string_view text) { Output += std::string(text) + "\n"; }
void ExitProgram(int status) { std::exit(status); }
bool PathExists(const Field& path) { return Playing.existing.count(std::string(path.View())) > 0; }
Match FindFirstMatch(const Field&, Field& found_name) {
  NextMatch = 0;
  return Yield(found_name);
}
Match FindNextMatch(Field& found_name) { return Yield(found_name); }
bool RunCopyCommand(const Field& source, const Field& destination) {
  std::string target(destination.View());
  // Recorded before the outcome is decided, so failed copies are listed too.
  Copies.push_back(std::string(source.View()) + " -> " + target);
  if (Playing.failing_copies.count(target) > 0) return false;
  // A later PathExists on the same destination now finds it.
  Playing.existing.insert(target);
  return true;
}

}  // namespace veltram
