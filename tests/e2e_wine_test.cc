// The Windows program, run under Wine in a pseudo-terminal through every case of the table that
// Windows can show, in every way that its answers can arrive and its output can leave. Wine's
// console draws the screen its own way, so the output is compared byte for byte, CR LF line
// ends and all, where it goes to a file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include "e2e_runner.h"

namespace veltram::testing {
namespace {

namespace fs = std::filesystem;

// The win32 build tree, with the program, its helper and the Wine prefix of its tests.
fs::path Win32Build() {
  const char* path = std::getenv("VELTRAM_WIN32_BUILD");
  return path ? path : "build/win32";
}

fs::path Program() { return Win32Build() / "veltram.exe"; }
fs::path WithInput() { return Win32Build() / "tests" / "win32" / "with_input.exe"; }

// The path of a file as a Windows program under Wine names it: Wine's drive Z: is the root.
std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + fs::absolute(path).string();
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

Target Wine() {
  Target target;
  target.command = {"wine", Program().string()};
  target.separator = '\\';
  target.crlf = true;
  target.raw_terminal = false;
  target.enter = "\r";
  target.adapt = [](Launch& launch) {
    launch.environment.push_back("WINEPREFIX=" + (Win32Build() / "wineprefix").string());
    launch.environment.push_back("WINEDEBUG=-all");
    launch.environment.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    // Wine gives a program a console only when standard input is the terminal: the helper
    // takes the answers from the file and leaves the console to the keys.
    if (launch.input_file) {
      launch.command = {"wine", WithInput().string(), WindowsPath(*launch.input_file),
                        Program().string()};
      launch.input_file.reset();
    }
  };
  return target;
}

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
  if (!fs::exists(Program()) || !fs::exists(WithInput())) {
    GTEST_SKIP() << "no win32 build at " << Win32Build()
                 << ": cmake --preset win32 && cmake --build --preset win32";
  }
  RunCase(c, mode, Wine());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndToEndWineTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, EndToEndCases().size()),
                       ::testing::Values(Mode::kTypedToTerminal, Mode::kFileToTerminal,
                                         Mode::kFileToFile, Mode::kTypedToFile)),
    [](const ::testing::TestParamInfo<EndToEndWineTest::ParamType>& info) {
      return EndToEndCases()[std::get<0>(info.param)].name + "_" +
             ModeName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace veltram::testing
