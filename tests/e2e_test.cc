// The native program, run in a pseudo-terminal through every case of the table, in every way
// that its answers can arrive and its output can leave.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "e2e_runner.h"
#include "temp_folder.h"

namespace veltram::testing {
namespace {

std::string ProgramPath() {
  const char* path = std::getenv("VELTRAM_PROGRAM");
  return path ? path : "veltram";
}

Target Native() {
  Target target;
  target.command = {ProgramPath()};
  return target;
}

class EndToEndTest : public ::testing::TestWithParam<std::tuple<std::size_t, Mode>> {};

TEST_P(EndToEndTest, Runs) {
  const EndToEndCase& c = EndToEndCases()[std::get<0>(GetParam())];
  Mode mode = std::get<1>(GetParam());
  if (c.file_input_only && (mode == Mode::kTypedToTerminal || mode == Mode::kTypedToFile)) {
    GTEST_SKIP() << "answers that can't be typed";
  }
  RunCase(c, mode, Native());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndToEndTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, EndToEndCases().size()),
                       ::testing::Values(Mode::kTypedToTerminal, Mode::kFileToTerminal,
                                         Mode::kFileToFile, Mode::kTypedToFile)),
    [](const ::testing::TestParamInfo<EndToEndTest::ParamType>& info) {
      return EndToEndCases()[std::get<0>(info.param)].name + "_" +
             ModeName(std::get<1>(info.param));
    });

// Without any terminal there is no key to wait for: the program says so and copies nothing.
TEST(EndToEndNoConsoleTest, RefusesToWaitForAKeyThatCanNeverCome) {
  TempFolder work;
  TempFolder streams;
  work.WriteFile("src/a.txt", "a");
  work.MakeDirectory("dst");
  streams.WriteFile("stdin", "src\ndst\n\n");
  Launch launch;
  launch.command = {ProgramPath()};
  launch.directory = work.Path().string();
  launch.input_file = (streams.Path() / "stdin").string();
  launch.output_file = (streams.Path() / "stdout").string();
  launch.with_terminal = false;
  PtySession session;
  ASSERT_TRUE(session.Start(launch));
  EXPECT_EQ(session.Wait(5000), 1);
  std::string expected =
      Dialogue("src/*.*", "dst/") + "\nERROR: No console to read the key from, aborting...\n";
  for (std::size_t at = expected.find("{ECHO}"); at != std::string::npos;
       at = expected.find("{ECHO}")) {
    expected.erase(at, 6);
  }
  EXPECT_EQ(ReadFile(streams.Path() / "stdout"), expected);
  EXPECT_EQ(work.Tree().size(), 3u);
}

}  // namespace
}  // namespace veltram::testing
