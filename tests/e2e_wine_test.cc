// The Windows program, run under Wine in a pseudo-terminal through every case of the table that
// Windows can show, in every way that its answers can arrive and its output can leave. Wine's
// console draws the screen its own way, so the output is compared byte for byte, CR LF line
// ends and all, where it goes to a file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_runner.h"
#include "temp_folder.h"

namespace veltram::testing {
namespace {

namespace fs = std::filesystem;

class EndToEndWineTest : public ::testing::TestWithParam<std::tuple<std::size_t, Mode>> {};

TEST_P(EndToEndWineTest, Runs) {
  const EndToEndCase& c = EndToEndCases()[std::get<0>(GetParam())];
  Mode mode = std::get<1>(GetParam());
  if (c.posix_only) GTEST_SKIP() << "names, keys or faults that only a POSIX system can show";
  bool typed = mode == Mode::kTypedToTerminal || mode == Mode::kTypedToFile;
  if (c.file_input_only && typed) GTEST_SKIP() << "answers that can't be typed";
  if (c.answers.size() < 3 && typed) {
    // Ctrl+Z and Enter give an empty line there, and take the lines typed ahead along.
    GTEST_SKIP() << "Wine's console knows no end of input typed at the keyboard";
  }
  if (!fs::exists(WineProgram()) || !fs::exists(WineWithInput())) {
    GTEST_SKIP() << "no win32 build at " << Win32Build()
                 << ": cmake --preset win32 && cmake --build --preset win32";
  }
  RunCase(c, mode, WineTarget());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndWineTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0,
                                                                          EndToEndCases().size()),
                                            ::testing::ValuesIn(kAllModes)),
                         [](const ::testing::TestParamInfo<EndToEndWineTest::ParamType>& info) {
                           return CaseName(std::get<0>(info.param), std::get<1>(info.param));
                         });

class CommandLineWineTest : public ::testing::TestWithParam<CommandLineParam> {};

TEST_P(CommandLineWineTest, Runs) {
  const CommandLineCase& c = CommandLineCases()[std::get<0>(GetParam())];
  if (c.posix_only) GTEST_SKIP() << "an argument that only POSIX passes over";
  if (!fs::exists(WineProgram())) GTEST_SKIP() << "no win32 build at " << Win32Build();
  RunCommandLine(c, WineTarget(), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineWineTest, AllCommandLineParams(), CommandLineTestName);

// Without a terminal Wine gives no console, so there is no key to wait for: the program says so
// and copies nothing.
TEST(EndToEndWineNoConsoleTest, RefusesToWaitForAKeyThatCanNeverCome) {
  if (!fs::exists(WineProgram())) GTEST_SKIP() << "no win32 build at " << Win32Build();
  RunWithoutTerminal({"wine", WineProgram().string()}, WineEnvironment(), '\\', true);
}

}  // namespace
}  // namespace veltram::testing
