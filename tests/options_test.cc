#include "dialogue/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace veltram {
namespace {

struct OptionsCase {
  std::vector<const char*> arguments;
  std::string_view help_switch;
  Request request;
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
      // The first option decides.
      {{"--version", "--help"}, "", Request::kVersion},
      {{"-h", "--version"}, "", Request::kUsage},
  };
  for (const OptionsCase& c : cases) {
    std::string joined;
    for (const char* argument : c.arguments) joined += std::string("'") + argument + "' ";
    EXPECT_EQ(ReadOptions(c.arguments, c.help_switch), c.request) << joined;
  }
}

TEST(OptionsTest, TheAnswersAreWholeLinesThatFitAnEightyColumnTerminal) {
  for (Request request : {Request::kUsage, Request::kVersion}) {
    ASSERT_FALSE(RequestText(request).empty());
    for (std::string_view line : RequestText(request)) {
      EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
  EXPECT_TRUE(RequestText(Request::kDialogue).empty());
}

}  // namespace
}  // namespace veltram
