#include "dialogue/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace veltram {
namespace {

struct OptionsCase {
  std::vector<const char*> arguments;
  std::string_view help_switch;
  Request request;
  bool yes = false;
  bool skip_identical = false;
};

TEST(OptionsTest, ReadsOnlyTheProgramsOptions) {
  const OptionsCase cases[] = {
      {{}, "", Request::kDialogue},
      {{"--help"}, "", Request::kUsage},
      {{"-h"}, "", Request::kUsage},
      {{"--version"}, "", Request::kVersion},
      {{"/?"}, "/?", Request::kUsage},
      // Every other argument is passed over.
      {{"stray"}, "", Request::kDialogue},
      {{"/?"}, "", Request::kDialogue},
      {{""}, "", Request::kDialogue},
      {{"--HELP", "-help", "--help=1", "-V", "-v", "--", "-"}, "/?", Request::kDialogue},
      {{"stray", "--version"}, "", Request::kVersion},
      // The first option that ends the program decides.
      {{"--version", "--help"}, "", Request::kVersion},
      {{"-h", "--version"}, "", Request::kUsage},
      // The options of the run, alone, together and in either order.
      {{"--yes"}, "", Request::kDialogue, true},
      {{"-y"}, "", Request::kDialogue, true},
      {{"--skip-identical"}, "", Request::kDialogue, false, true},
      {{"--yes", "--skip-identical"}, "", Request::kDialogue, true, true},
      {{"--skip-identical", "-y"}, "", Request::kDialogue, true, true},
      {{"stray", "-y", "stray", "--skip-identical", "--yes"}, "", Request::kDialogue, true, true},
      // An option that ends the program ends it, wherever the options of the run stand.
      {{"--yes", "--help"}, "", Request::kUsage, true},
      {{"--skip-identical", "--version"}, "", Request::kVersion, false, true},
      // Near misses, and Windows' own /Y, which elsewhere means overwriting without a question.
      {{"--YES", "-Y", "/Y", "/y", "--yes=1", "-yes", "--skip", "--skip-identical=no"},
       "/?",
       Request::kDialogue},
  };
  for (const OptionsCase& c : cases) {
    std::string joined;
    for (const char* argument : c.arguments) joined += std::string("'") + argument + "' ";
    CommandLine read = ReadOptions(c.arguments, c.help_switch);
    EXPECT_EQ(read.request, c.request) << joined;
    EXPECT_EQ(read.options.yes, c.yes) << joined;
    EXPECT_EQ(read.options.skip_identical, c.skip_identical) << joined;
  }
}

constexpr SystemWords kPosixWords = {"veltram", "", "man veltram"};
constexpr SystemWords kWindowsWords = {"veltram.exe", "/?", "README.txt beside veltram.exe"};

// The usage, letter for letter, as each system's users see it.
constexpr std::string_view kPosixUsage =
    "Usage: veltram [-y | --yes] [--skip-identical]\n"
    "       veltram -h | --help | --version\n"
    "\n"
    "Copies every file of a source folder, or every file with one extension, into a\n"
    "destination folder, and never overwrites anything there.\n"
    "\n"
    "It asks three questions: the source path, the destination path and the\n"
    "extension (ENTER alone for every file). It then shows the job and waits for a\n"
    "key at the keyboard: ENTER starts the copy, ESC quits.\n"
    "The answers may come from a file, one a line: veltram < answers.txt\n"
    "\n"
    "A copy whose name is taken gets the first free number after its stem:\n"
    "photo.jpg is written as photo0.jpg, then photo1.jpg, and so on.\n"
    "\n"
    "Exit status:\n"
    "  0  every matching file was copied or was already there, or ESC was pressed\n"
    "  1  an answer was refused; nothing was copied\n"
    "  2  at least one matching file was not copied\n"
    "\n"
    "Options:\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "  -y, --yes         start the copy after the summary as if ENTER were pressed:\n"
    "                    no key is read, and no keyboard is needed\n"
    "  --skip-identical  copy no file that is already there: one with the same\n"
    "                    bytes under its own name or one of its numbered names\n"
    "\n"
    "A card copied twice into the same backup, with the answers from a file:\n"
    "  veltram --yes --skip-identical < answers.txt\n"
    "The first run copies IMG_0001.jpg; the second finds it already there, says\n"
    "so, and copies nothing. Without --skip-identical it would add IMG_00010.jpg.\n"
    "\n"
    "The manual: man veltram\n";

constexpr std::string_view kWindowsUsage =
    "Usage: veltram.exe [-y | --yes] [--skip-identical]\n"
    "       veltram.exe /? | -h | --help | --version\n"
    "\n"
    "Copies every file of a source folder, or every file with one extension, into a\n"
    "destination folder, and never overwrites anything there.\n"
    "\n"
    "It asks three questions: the source path, the destination path and the\n"
    "extension (ENTER alone for every file). It then shows the job and waits for a\n"
    "key at the keyboard: ENTER starts the copy, ESC quits.\n"
    "The answers may come from a file, one a line: veltram.exe < answers.txt\n"
    "\n"
    "A copy whose name is taken gets the first free number after its stem:\n"
    "photo.jpg is written as photo0.jpg, then photo1.jpg, and so on.\n"
    "\n"
    "Exit status:\n"
    "  0  every matching file was copied or was already there, or ESC was pressed\n"
    "  1  an answer was refused; nothing was copied\n"
    "  2  at least one matching file was not copied\n"
    "\n"
    "Options:\n"
    "  /?, -h, --help    show this help and exit\n"
    "  --version         show the version and exit\n"
    "  -y, --yes         start the copy after the summary as if ENTER were pressed:\n"
    "                    no key is read, and no keyboard is needed\n"
    "  --skip-identical  copy no file that is already there: one with the same\n"
    "                    bytes under its own name or one of its numbered names\n"
    "\n"
    "A card copied twice into the same backup, with the answers from a file:\n"
    "  veltram.exe --yes --skip-identical < answers.txt\n"
    "The first run copies IMG_0001.jpg; the second finds it already there, says\n"
    "so, and copies nothing. Without --skip-identical it would add IMG_00010.jpg.\n"
    "\n"
    "The manual: README.txt beside veltram.exe\n";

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
    std::string_view usage;
  };
  const UsageCase cases[] = {
      {"POSIX", kPosixWords, kPosixUsage},
      {"Windows", kWindowsWords, kWindowsUsage},
  };
  for (const UsageCase& c : cases) {
    EXPECT_EQ(Joined(RequestText(Request::kUsage, c.words)), c.usage) << c.system;
  }
}

// This build's own words, as the program passes them, give its own system's usage.
TEST(OptionsTest, ThisBuildShowsItsOwnSystemsUsage) {
#ifdef _WIN32
  constexpr std::string_view kThisSystemsUsage = kWindowsUsage;
#else
  constexpr std::string_view kThisSystemsUsage = kPosixUsage;
#endif
  const SystemWords words = {kProgramCommand, kSystemHelpSwitch, kManualPlace};
  EXPECT_EQ(Joined(RequestText(Request::kUsage, words)), kThisSystemsUsage);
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
