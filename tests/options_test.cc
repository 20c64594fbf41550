#include "dialogue/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "tests/usage_golden.h"

namespace veltram {
namespace {

struct OptionsCase {
  std::vector<const char*> arguments;
  std::string_view help_switch;
  Request request;
  ProgramOptions options = {};
  std::string_view unknown = "";
};

constexpr ProgramOptions kYes = {.yes = true};
constexpr ProgramOptions kSkip = {.skip_identical = true};
constexpr ProgramOptions kYesSkip = {.yes = true, .skip_identical = true};

TEST(OptionsTest, ReadsOnlyTheProgramsOptions) {
  const OptionsCase cases[] = {
      {{}, "", Request::kDialogue},
      {{"--help"}, "", Request::kUsage},
      {{"-h"}, "", Request::kUsage},
      {{"--version"}, "", Request::kVersion},
      {{"/?"}, "/?", Request::kUsage},
      // Every argument that looks like no option is passed over.
      {{"stray"}, "", Request::kDialogue},
      {{"/?"}, "", Request::kDialogue},
      {{""}, "", Request::kDialogue},
      {{"photos", "/", "/1", "a-b", "~"}, "/?", Request::kDialogue},
      {{"stray", "--version"}, "", Request::kVersion},
      // The first option that ends the program decides.
      {{"--version", "--help"}, "", Request::kVersion},
      {{"-h", "--version"}, "", Request::kUsage},
      // The options of the run, alone, together and in either order.
      {{"--yes"}, "", Request::kDialogue, kYes},
      {{"-y"}, "", Request::kDialogue, kYes},
      {{"--skip-identical"}, "", Request::kDialogue, kSkip},
      {{"--yes", "--skip-identical"}, "", Request::kDialogue, kYesSkip},
      {{"--skip-identical", "-y"}, "", Request::kDialogue, kYesSkip},
      {{"stray", "-y", "stray", "--skip-identical", "--yes"}, "", Request::kDialogue, kYesSkip},
      {{"--subfolders"}, "", Request::kDialogue, {.subfolders = true}},
      {{"--dry-run"}, "", Request::kDialogue, {.dry_run = true}},
      {{"-n"}, "", Request::kDialogue, {.dry_run = true}},
      {{"--verify"}, "", Request::kDialogue, {.verify = true}},
      {{"--verify", "-n", "--subfolders", "-y", "--skip-identical"},
       "/?",
       Request::kDialogue,
       {.yes = true, .skip_identical = true, .subfolders = true, .dry_run = true, .verify = true}},
      // An option that ends the program ends it, wherever the options of the run stand.
      {{"--yes", "--help"}, "", Request::kUsage, kYes},
      {{"--skip-identical", "--version"}, "", Request::kVersion, kSkip},
      // An argument that looks like an option and is none is refused, on every system; the first
      // one decides, unless an option that ends the program stands before it.
      {{"--skip-identicial"}, "", Request::kUnknownOption, {}, "--skip-identicial"},
      {{"-y", "--YES", "-x"}, "", Request::kUnknownOption, kYes, "--YES"},
      {{"--help", "--bogus"}, "", Request::kUsage},
      {{"--bogus", "--help"}, "", Request::kUnknownOption, {}, "--bogus"},
      {{"-"}, "", Request::kUnknownOption, {}, "-"},
      {{"--"}, "", Request::kUnknownOption, {}, "--"},
      {{"-help"}, "/?", Request::kUnknownOption, {}, "-help"},
      {{"--help=1"}, "", Request::kUnknownOption, {}, "--help=1"},
      {{"--skip-identical=no"}, "", Request::kUnknownOption, {}, "--skip-identical=no"},
      {{"-Y"}, "", Request::kUnknownOption, {}, "-Y"},
      // Where the system's switches start with '/', so do its mistyped ones.
      {{"/s"}, "/?", Request::kUnknownOption, {}, "/s"},
      {{"/??"}, "/?", Request::kUnknownOption, {}, "/??"},
      {{"/s"}, "", Request::kDialogue},
      // Windows' own /Y, which elsewhere means overwriting without a question, on every system.
      {{"/Y"}, "/?", Request::kUnknownOption, {}, "/Y"},
      {{"/y"}, "", Request::kUnknownOption, {}, "/y"},
  };
  for (const OptionsCase& c : cases) {
    std::string joined;
    for (const char* argument : c.arguments) joined += std::string("'") + argument + "' ";
    CommandLine read = ReadOptions(c.arguments, c.help_switch);
    EXPECT_EQ(read.request, c.request) << joined;
    EXPECT_EQ(read.unknown, c.unknown) << joined;
    EXPECT_EQ(read.options.yes, c.options.yes) << joined;
    EXPECT_EQ(read.options.skip_identical, c.options.skip_identical) << joined;
    EXPECT_EQ(read.options.subfolders, c.options.subfolders) << joined;
    EXPECT_EQ(read.options.dry_run, c.options.dry_run) << joined;
    EXPECT_EQ(read.options.verify, c.options.verify) << joined;
  }
}

// The refusal says what was given, and where the usage is; /Y says why this program has none.
TEST(OptionsTest, AnUnknownOptionIsRefusedWithWhereToLook) {
  EXPECT_EQ(UnknownOptionFormat("--skip-identicial"), "unknown option '%s'\nTry '%s --help'");
  EXPECT_EQ(UnknownOptionFormat("/Y"),
            "unknown option '%s': this program never overwrites anything, so no switch lets it\n"
            "Try '%s --help'");
  EXPECT_EQ(UnknownOptionFormat("/y"), UnknownOptionFormat("/Y"));
}

constexpr SystemWords kPosixWords = {"veltram", "", "man veltram"};
constexpr SystemWords kWindowsWords = {"veltram.exe", "/?", "README.txt beside veltram.exe"};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// The usage as each system's users start the program and find its manual.
TEST(OptionsTest, TheUsageSpeaksOfTheSystemItRunsOn) {
  struct UsageCase {
    std::string_view system;
    SystemWords words;
    std::string usage;
  };
  const UsageCase cases[] = {
      {"POSIX", kPosixWords, test::GoldenUsage(false)},
      {"Windows", kWindowsWords, test::GoldenUsage(true)},
  };
  for (const UsageCase& c : cases) {
    EXPECT_EQ(Joined(RequestText(Request::kUsage, c.words)), c.usage) << c.system;
  }
}

// This build's own words, as the program passes them, give its own system's usage.
TEST(OptionsTest, ThisBuildShowsItsOwnSystemsUsage) {
#ifdef _WIN32
  const std::string this_systems_usage = test::GoldenUsage(true);
#else
  const std::string this_systems_usage = test::GoldenUsage(false);
#endif
  ASSERT_FALSE(this_systems_usage.empty()) << "the golden file can't be read";
  const SystemWords words = {kProgramCommand, kSystemHelpSwitch, kManualPlace};
  EXPECT_EQ(Joined(RequestText(Request::kUsage, words)), this_systems_usage);
}

TEST(OptionsTest, TheAnswersAreWholeLinesThatFitAnEightyColumnTerminal) {
  for (const SystemWords& words : {kPosixWords, kWindowsWords}) {
    for (Request request : {Request::kUsage, Request::kVersion}) {
      ASSERT_FALSE(RequestText(request, words).empty());
      for (std::string_view line : RequestText(request, words)) {
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_LE(line.size(), 80u) << line;
      }
    }
    EXPECT_TRUE(RequestText(Request::kDialogue, words).empty());
  }
}

}  // namespace
}  // namespace veltram
