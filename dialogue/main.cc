/*
 * Answers a help, version or refused request and exits; otherwise stores the options for RunJob,
 * whose result becomes the exit status.
 */
#include <span>
#include <string>
#include <string_view>

#include "dialogue/options.h"
#include "dialogue/run_job.h"
#include "dialogue/version.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace veltram;
  StartPlatform();
  // With argc 0 there is no program name to step over, so the span is empty.
  std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                         argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
  CommandLine command_line = ReadOptions(arguments, kSystemHelpSwitch);
  // Tested first because RequestText has no lines for it: the branch below would exit silently
  // with kExitDone.
  if (command_line.request == Request::kUnknownOption) {
    WriteError(UnknownOptionFormat(command_line.unknown), {command_line.unknown, kProgramCommand});
    ExitProgram(kExitRefused);
  }
  if (command_line.request != Request::kDialogue) {
    const SystemWords words = {kProgramCommand, kSystemHelpSwitch, kManualPlace};
    for (const std::string& line : RequestText(command_line.request, words)) {
      WriteText(line, {kVersion});
    }
    ExitProgram(kExitDone);
  }
  Options = command_line.options;
  ExitProgram(RunJob());
}
