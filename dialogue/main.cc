#include <span>
#include <string_view>

#include "dialogue/options.h"
#include "dialogue/run_job.h"
#include "dialogue/version.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace veltram;
  StartPlatform();
  std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                         argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
  if (Request request = ReadOptions(arguments, kSystemHelpSwitch); request != Request::kDialogue) {
    for (std::string_view line : RequestText(request)) WriteText(line, {kVersion});
    ExitProgram(kExitDone);
  }
  ExitProgram(RunJob());
}
