// The native program, run in a pseudo-terminal through every case of the table, in every way
// that its answers can arrive and its output can leave.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/harness/e2e_runner.h"
#include "tests/harness/temp_folder.h"

namespace veltram::test {
namespace {

class EndToEndTest : public testing::TestWithParam<CaseParam> {};

TEST_P(EndToEndTest, Runs) {
  const EndToEndCase& c = EndToEndCases()[std::get<0>(GetParam())];
  Mode mode = std::get<1>(GetParam());
  if (c.file_input_only && Typed(mode)) GTEST_SKIP() << "answers that can't be typed";
  RunCase(c, mode, NativeTarget());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndTest, CaseParams(EndToEndCases),
                         CaseTestNames(EndToEndCases));

// Runs that need no key, in every mode and with no terminal at all, where nothing could answer.
class UnattendedTest : public testing::TestWithParam<CaseParam> {};

TEST_P(UnattendedTest, Runs) {
  RunCase(UnattendedCases()[std::get<0>(GetParam())], std::get<1>(GetParam()), NativeTarget());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnattendedTest, CaseParams(UnattendedCases, kUnattendedModes),
                         CaseTestNames(UnattendedCases));

class CommandLineTest : public testing::TestWithParam<CommandLineParam> {};

TEST_P(CommandLineTest, Runs) {
  const CommandLineCase& c = CommandLineCases()[std::get<0>(GetParam())];
  if (c.windows_only) GTEST_SKIP() << "an option of the Windows program";
  RunCommandLine(c, NativeTarget(), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, AllCommandLineParams(), CommandLineTestName);

// Without any terminal there is no key to wait for: the program says so and copies nothing.
TEST(EndToEndNoConsoleTest, RefusesToWaitForAKeyThatCanNeverCome) {
  RunWithoutTerminal({NativeProgram()}, {}, '/', false);
}

}  // namespace
}  // namespace veltram::test
