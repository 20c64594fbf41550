// The copy run over a scripted platform: the order of the matches, the names it tests and the
// lines it writes, whatever the operating system under it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy/copy_run.h"
#include "dialogue/options.h"
#include "platform/platform.h"
#include "tests/harness/scripted_platform.h"
#include "tests/harness/test_paths.h"

namespace veltram {
namespace {

using test::Native;
using test::Script;

// A case's paths and lines are written with '/', each one turned into the platform's separator.
struct ScriptedCase {
  std::string name;
  Script script;  // With '/' in its paths.
  std::string written;
  std::vector<std::string> copies;
  bool all_copied;
};

TEST(CopyRunScriptedTest, CopiesEachMatchInTheOrderOfTheSearch) {
  const std::string long_name(256, 'n');
  const ScriptedCase cases[] = {
      {"the stem first, then the copy of this run counts as taken",
       {.matches = {"photo.jpg", "photo0.jpg"}, .existing = {"D/photo.jpg"}},
       "photo.jpg >>> D/photo0.jpg  \nphoto0.jpg >>> D/photo00.jpg  \n",
       {"S/photo.jpg -> D/photo0.jpg", "S/photo0.jpg -> D/photo00.jpg"},
       true},
      {"the numbered name first, then the stem skips over it",
       {.matches = {"photo0.jpg", "photo.jpg"}, .existing = {"D/photo.jpg"}},
       "photo0.jpg >>> D/photo0.jpg  \nphoto.jpg >>> D/photo1.jpg  \n",
       {"S/photo0.jpg -> D/photo0.jpg", "S/photo.jpg -> D/photo1.jpg"},
       true},
      {"numbers start again at 0 for every match",
       {.matches = {"a.txt", "b.txt"}, .existing = {"D/a.txt", "D/a0.txt", "D/b.txt"}},
       "a.txt >>> D/a1.txt  \nb.txt >>> D/b0.txt  \n",
       {"S/a.txt -> D/a1.txt", "S/b.txt -> D/b0.txt"},
       true},
      {"a failed copy is reported and the run goes on from 0",
       {.matches = {"a.txt", "b.txt"},
        .existing = {"D/a.txt", "D/b.txt"},
        .failing_copies = {{"D/a0.txt", CopyResult::kFailed}}},
       "a.txt >>> D/a0.txt  \nERROR: a.txt was not copied!\nb.txt >>> D/b0.txt  \n",
       {"S/a.txt -> D/a0.txt", "S/b.txt -> D/b0.txt"},
       false},
      {"a name longer than a field is reported and passed over",
       {.matches = {long_name, "a.txt"}},
       "SKIPPED: a file whose name is longer than 255 characters!\na.txt >>> D/a.txt  \n",
       {"S/a.txt -> D/a.txt"},
       false},
      // Neither a target is sought for it nor a progress line written.
      {"a source the system's paths can't reach exactly is skipped at once",
       {.matches = {"aux.txt", "b.txt"}, .existing = {"D/aux.txt"}, .unreachable = {"S/aux.txt"}},
       "SKIPPED: aux.txt can't be reached under its exact name!\nb.txt >>> D/b.txt  \n",
       {"S/b.txt -> D/b.txt"},
       false},
      {"a target the system's paths can't reach exactly is skipped",
       {.matches = {"a.", "b.txt"}, .failing_copies = {{"D/a.", CopyResult::kUnreachable}}},
       "a. >>> D/a.  \nSKIPPED: a. can't be reached under its exact name!\nb.txt >>> D/b.txt  \n",
       {"S/a. -> D/a.", "S/b.txt -> D/b.txt"},
       false},
      {"a path beyond the system's limit is skipped",
       {.matches = {"a.txt"}, .failing_copies = {{"D/a.txt", CopyResult::kBeyondLimit}}},
       "a.txt >>> D/a.txt  \nSKIPPED: a.txt: the path is longer than the system allows!\n",
       {"S/a.txt -> D/a.txt"},
       false},
      {"a name outside the code page is named and never copied",
       {.matches = {std::string(test::kInexactMark) + "a.txt", "b.txt"}},
       "a.txt >>> SKIPPED: name outside the system's code page!\nb.txt >>> D/b.txt  \n",
       {"S/b.txt -> D/b.txt"},
       false},
      {"a search that can't be read is an error",
       {.matches = {test::kSearchFails}},
       "ERROR: Source directory S could not be read!\n",
       {},
       false},
      {"no match writes nothing", {}, "", {}, true},
  };
  for (const ScriptedCase& c : cases) {
    Script script;
    for (const std::string& match : c.script.matches) script.matches.push_back(match);
    for (const std::string& path : c.script.existing) script.existing.insert(Native(path));
    for (const auto& [path, result] : c.script.failing_copies) {
      script.failing_copies.emplace(Native(path), result);
    }
    for (const std::string& path : c.script.unreachable) script.unreachable.insert(Native(path));
    test::Play(script);
    SourceDirectory.Assign("S");
    FileMask.Assign(Native("S/*.*"));
    DestinationPath.Assign(Native("D/"));
    RenameCounter = 0;
    EXPECT_EQ(CopyMatchingFiles(), c.all_copied) << c.name;
    EXPECT_EQ(test::Written(), Native(c.written)) << c.name;
    std::vector<std::string> copies;
    for (const std::string& copy : c.copies) copies.push_back(Native(copy));
    EXPECT_EQ(test::CopiesAsked(), copies) << c.name;
    EXPECT_EQ(RenameCounter, 0) << c.name;
    EXPECT_EQ(test::CopyRunsBegun(), 1) << c.name;
    EXPECT_EQ(test::CopyRunsEnded(), 1) << c.name;
  }
}

// A search of the source folder that fails, at its start or after some matches: the copies made
// stand, then its line and one reason naming the folder, and the run is no success.
struct SearchFailureCase {
  std::string name;
  std::vector<std::string> matches;
  std::string written;  // With '/' in its paths.
  std::vector<std::string> copies;
};

TEST(CopyRunScriptedTest, ASearchThatFailsAtAnyPointIsReportedWithItsReason) {
  const std::string failed = "ERROR: Source directory S could not be read!\n";
  const SearchFailureCase cases[] = {
      {"at its start", {test::kSearchFails}, failed, {}},
      {"after the first match",
       {"a.txt", test::kSearchFails, "b.txt"},
       "a.txt >>> D/a.txt  \n" + failed,
       {"S/a.txt -> D/a.txt"}},
      {"after every match",
       {"a.txt", "b.txt", test::kSearchFails},
       "a.txt >>> D/a.txt  \nb.txt >>> D/b.txt  \n" + failed,
       {"S/a.txt -> D/a.txt", "S/b.txt -> D/b.txt"}},
  };
  for (const SearchFailureCase& c : cases) {
    Script script;
    script.matches = c.matches;
    test::Play(script);
    SourceDirectory.Assign("S");
    FileMask.Assign(Native("S/*.*"));
    DestinationPath.Assign(Native("D/"));
    EXPECT_FALSE(CopyMatchingFiles()) << c.name;
    EXPECT_EQ(test::Written(), Native(c.written)) << c.name;
    EXPECT_EQ(test::ErrorsWritten(),
              "S: can't read the folder: error " + std::to_string(test::kSearchFailure) + "\n")
        << c.name;
    std::vector<std::string> copies;
    for (const std::string& copy : c.copies) copies.push_back(Native(copy));
    EXPECT_EQ(test::CopiesAsked(), copies) << c.name;
    EXPECT_EQ(test::CopyRunsEnded(), 1) << c.name;
  }
}

// The comparisons that the free-name search makes with --skip-identical, and the lines of the
// matches that they find already there or can't make.
struct ComparingCase {
  std::string name;
  bool skip_identical;
  Script script;  // With '/' in its paths.
  std::vector<std::string> compared;
  std::string written;
  std::string errors;
  std::vector<std::string> copies;
  bool all_done;
};

TEST(CopyRunScriptedTest, SkipIdenticalComparesEachTakenNameUntilOneHoldsTheMatch) {
  auto failed = [](CopyStep step) {
    return Comparison{Sameness::kFailed, {CopyResult::kFailed, step, CopyCheck::kSystemError, 13}};
  };
  const Comparison same{Sameness::kSame};
  const ComparingCase cases[] = {
      {"the same bytes under the plain name: nothing is copied",
       true,
       {.matches = {"photo.jpg"},
        .existing = {"D/photo.jpg"},
        .comparisons = {{"D/photo.jpg", same}}},
       {"S/photo.jpg = D/photo.jpg"},
       "photo.jpg is already there as D/photo.jpg\n",
       "",
       {},
       true},
      {"under a numbered name: the search goes on to it",
       true,
       {.matches = {"photo.jpg"},
        .existing = {"D/photo.jpg", "D/photo0.jpg"},
        .comparisons = {{"D/photo0.jpg", same}}},
       {"S/photo.jpg = D/photo.jpg", "S/photo.jpg = D/photo0.jpg"},
       "photo.jpg is already there as D/photo0.jpg\n",
       "",
       {},
       true},
      {"other bytes and no regular file: the first free name",
       true,
       {.matches = {"photo.jpg"},
        .existing = {"D/photo.jpg", "D/photo0.jpg"},
        .comparisons = {{"D/photo0.jpg", {Sameness::kNotRegularFile}}}},
       {"S/photo.jpg = D/photo.jpg", "S/photo.jpg = D/photo0.jpg"},
       "photo.jpg >>> D/photo1.jpg  \n",
       "",
       {"S/photo.jpg -> D/photo1.jpg"},
       true},
      {"a file there that can't be read: an error, no copy, and the run goes on",
       true,
       {.matches = {"a.txt", "b.txt"},
        .existing = {"D/a.txt"},
        .comparisons = {{"D/a.txt", failed(CopyStep::kCompareTaken)}}},
       {"S/a.txt = D/a.txt"},
       "ERROR: a.txt was not copied!\nb.txt >>> D/b.txt  \n",
       "a.txt: can't read D/a.txt to compare it: error 13\n",
       {"S/b.txt -> D/b.txt"},
       false},
      {"a match that can't be read is named",
       true,
       {.matches = {"a.txt"},
        .existing = {"D/a.txt"},
        .comparisons = {{"D/a.txt", failed(CopyStep::kCompareMatch)}}},
       {"S/a.txt = D/a.txt"},
       "ERROR: a.txt was not copied!\n",
       "a.txt: can't read S/a.txt to compare it: error 13\n",
       {},
       false},
      {"without the option nothing is compared",
       false,
       {.matches = {"photo.jpg"},
        .existing = {"D/photo.jpg"},
        .comparisons = {{"D/photo.jpg", same}}},
       {},
       "photo.jpg >>> D/photo0.jpg  \n",
       "",
       {"S/photo.jpg -> D/photo0.jpg"},
       true},
  };
  for (const ComparingCase& c : cases) {
    Script script;
    script.matches = c.script.matches;
    for (const std::string& path : c.script.existing) script.existing.insert(Native(path));
    for (const auto& [path, comparison] : c.script.comparisons) {
      script.comparisons.emplace(Native(path), comparison);
    }
    test::Play(script);
    JobOptions.skip_identical = c.skip_identical;
    SourceDirectory.Assign("S");
    FileMask.Assign(Native("S/*.*"));
    DestinationPath.Assign(Native("D/"));
    EXPECT_EQ(CopyMatchingFiles(), c.all_done) << c.name;
    JobOptions.skip_identical = false;
    std::vector<std::string> compared;
    for (const std::string& comparison : c.compared) compared.push_back(Native(comparison));
    EXPECT_EQ(test::ComparisonsAsked(), compared) << c.name;
    EXPECT_EQ(test::Written(), Native(c.written)) << c.name;
    EXPECT_EQ(test::ErrorsWritten(), Native(c.errors)) << c.name;
    std::vector<std::string> copies;
    for (const std::string& copy : c.copies) copies.push_back(Native(copy));
    EXPECT_EQ(test::CopiesAsked(), copies) << c.name;
    EXPECT_EQ(RenameCounter, 0) << c.name;
  }
}

}  // namespace
}  // namespace veltram
