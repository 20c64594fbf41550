// The native program, run in a pseudo-terminal through every case of the table, in every way
// that its answers can arrive and its output can leave.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "e2e_runner.h"
#include "temp_folder.h"

namespace veltram::testing {
namespace {

class EndToEndTest : public ::testing::TestWithParam<std::tuple<std::size_t, Mode>> {};

TEST_P(EndToEndTest, Runs) {
  const EndToEndCase& c = EndToEndCases()[std::get<0>(GetParam())];
  Mode mode = std::get<1>(GetParam());
  if (c.file_input_only && (mode == Mode::kTypedToTerminal || mode == Mode::kTypedToFile)) {
    GTEST_SKIP() << "answers that can't be typed";
  }
  RunCase(c, mode, NativeTarget());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0,
                                                                          EndToEndCases().size()),
                                            ::testing::ValuesIn(kAllModes)),
                         [](const ::testing::TestParamInfo<EndToEndTest::ParamType>& info) {
                           return CaseName(std::get<0>(info.param), std::get<1>(info.param));
                         });

// Without any terminal there is no key to wait for: the program says so and copies nothing.
TEST(EndToEndNoConsoleTest, RefusesToWaitForAKeyThatCanNeverCome) {
  TempFolder work;
  TempFolder streams;
  work.WriteFile("src/a.txt", "a");
  work.MakeDirectory("dst");
  streams.WriteFile("stdin", "src\ndst\n\n");
  Launch launch;
  launch.command = {NativeProgram()};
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
