// The copy run over a scripted platform: the order of the matches, the names it tests and the
// lines it writes, whatever the operating system under it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy/copy_run.h"
#include "platform/platform.h"
#include "tests/harness/scripted_platform.h"
#include "tests/harness/test_paths.h"

namespace veltram {
namespace {

using test::Native;
using test::Script;

// `script` with each '/' of its paths turned into the platform's separator.
Script Natively(const Script& script) {
  Script native = script;
  native.existing.clear();
  for (const std::string& path : script.existing) native.existing.insert(Native(path));
  native.failing_copies.clear();
  for (const auto& [path, result] : script.failing_copies) {
    native.failing_copies.emplace(Native(path), result);
  }
  native.comparisons.clear();
  for (const auto& [path, comparison] : script.comparisons) {
    native.comparisons.emplace(Native(path), comparison);
  }
  native.unreachable.clear();
  for (const std::string& path : script.unreachable) native.unreachable.insert(Native(path));
  native.folder_matches.clear();
  for (const auto& [path, matches] : script.folder_matches) {
    native.folder_matches.emplace(Native(path), matches);
  }
  native.subfolders.clear();
  for (const auto& [path, names] : script.subfolders)
    native.subfolders.emplace(Native(path), names);
  native.not_regular.clear();
  for (const std::string& path : script.not_regular) native.not_regular.insert(Native(path));
  native.copy_outcomes.clear();
  for (const auto& [path, outcome] : script.copy_outcomes) {
    native.copy_outcomes.emplace(Native(path), outcome);
  }
  return native;
}

std::vector<std::string> Natively(const std::vector<std::string>& texts) {
  std::vector<std::string> native;
  for (const std::string& text : texts) native.push_back(Native(text));
  return native;
}

// Plays `script` (its paths written with '/') as the run of a job from S into D/, the destination
// held as the dialogue holds it, and gives the run's result.
bool PlayRun(const Script& script, RunOptions options = {}) {
  test::Play(Natively(script));
  SourceDirectory.Assign("S");
  FileMask.Assign(Native("S/*.*"));
  DestinationPath.Assign(Native("D/"));
  HoldDestination(DestinationPath);
  JobOptions = options;
  RenameCounter = 0;
  bool result = CopyMatchingFiles();
  JobOptions = {};
  return result;
}

// The tally that ends a run that took no time.
std::string Tally(int copied, int already_there, int not_copied) {
  return std::to_string(copied) + " copied, " + std::to_string(already_there) + " already there, " +
         std::to_string(not_copied) + " not copied\n";
}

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
    EXPECT_EQ(PlayRun(c.script), c.all_copied) << c.name;
    EXPECT_EQ(test::Written(), Native(c.written)) << c.name;
    EXPECT_EQ(test::CopiesAsked(), Natively(c.copies)) << c.name;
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
    EXPECT_FALSE(PlayRun({.matches = c.matches})) << c.name;
    EXPECT_EQ(test::Written(), Native(c.written)) << c.name;
    int copied = static_cast<int>(c.copies.size());
    EXPECT_EQ(test::ErrorsWritten(), "S: can't read the folder: error " +
                                         std::to_string(test::kSearchFailure) + "\n" +
                                         std::to_string(copied) +
                                         " copied, 0 already there, 0 not copied, 1 folder "
                                         "not read\n")
        << c.name;
    EXPECT_EQ(test::CopiesAsked(), Natively(c.copies)) << c.name;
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
       Tally(0, 1, 0),
       {},
       true},
      {"under a numbered name: the search goes on to it",
       true,
       {.matches = {"photo.jpg"},
        .existing = {"D/photo.jpg", "D/photo0.jpg"},
        .comparisons = {{"D/photo0.jpg", same}}},
       {"S/photo.jpg = D/photo.jpg", "S/photo.jpg = D/photo0.jpg"},
       "photo.jpg is already there as D/photo0.jpg\n",
       Tally(0, 1, 0),
       {},
       true},
      {"other bytes and no regular file: the first free name",
       true,
       {.matches = {"photo.jpg"},
        .existing = {"D/photo.jpg", "D/photo0.jpg"},
        .comparisons = {{"D/photo0.jpg", {Sameness::kNotRegularFile}}}},
       {"S/photo.jpg = D/photo.jpg", "S/photo.jpg = D/photo0.jpg"},
       "photo.jpg >>> D/photo1.jpg  \n",
       Tally(1, 0, 0),
       {"S/photo.jpg -> D/photo1.jpg"},
       true},
      {"a file there that can't be read: an error, no copy, and the run goes on",
       true,
       {.matches = {"a.txt", "b.txt"},
        .existing = {"D/a.txt"},
        .comparisons = {{"D/a.txt", failed(CopyStep::kCompareTaken)}}},
       {"S/a.txt = D/a.txt"},
       "ERROR: a.txt was not copied!\nb.txt >>> D/b.txt  \n",
       "a.txt: can't read D/a.txt to compare it: error 13\n" + Tally(1, 0, 1),
       {"S/b.txt -> D/b.txt"},
       false},
      {"a match that can't be read is named",
       true,
       {.matches = {"a.txt"},
        .existing = {"D/a.txt"},
        .comparisons = {{"D/a.txt", failed(CopyStep::kCompareMatch)}}},
       {"S/a.txt = D/a.txt"},
       "ERROR: a.txt was not copied!\n",
       "a.txt: can't read S/a.txt to compare it: error 13\n" + Tally(0, 0, 1),
       {},
       false},
      {"past a gap: the same bytes under the second numbered name, the first deleted",
       true,
       {.matches = {"photo.jpg"},
        .existing = {"D/photo.jpg", "D/photo1.jpg"},
        .comparisons = {{"D/photo1.jpg", same}}},
       {"S/photo.jpg = D/photo.jpg", "S/photo.jpg = D/photo1.jpg"},
       "photo.jpg is already there as D/photo1.jpg\n",
       Tally(0, 1, 0),
       {},
       true},
      {"a numbered name that is no regular file is passed over uncompared",
       true,
       {.matches = {"photo.jpg"},
        .existing = {"D/photo0.jpg", "D/photo1.jpg"},
        .comparisons = {{"D/photo0.jpg", same}, {"D/photo1.jpg", same}},
        .not_regular = {"D/photo0.jpg"}},
       {"S/photo.jpg = D/photo1.jpg"},
       "photo.jpg is already there as D/photo1.jpg\n",
       Tally(0, 1, 0),
       {},
       true},
      {"names that the search would never give are never compared",
       true,
       {.matches = {"photo.jpg"},
        .existing = {"D/photo01.jpg", "D/photo.jpeg", "D/photo-1.jpg", "D/photox.jpg",
                     "D/photo 1.jpg", "D/xphoto.jpg"},
        .comparisons = {{"D/photo01.jpg", same},
                        {"D/photo.jpeg", same},
                        {"D/photo-1.jpg", same},
                        {"D/photox.jpg", same},
                        {"D/photo 1.jpg", same},
                        {"D/xphoto.jpg", same}}},
       {},
       "photo.jpg >>> D/photo.jpg  \n",
       Tally(1, 0, 0),
       {"S/photo.jpg -> D/photo.jpg"},
       true},
      {"the numbered names in the order the search gives them, not the listing's",
       true,
       {.matches = {"photo.jpg"},
        .existing = {"D/photo10.jpg", "D/photo2.jpg", "D/photo.jpg"},
        .comparisons = {{"D/photo2.jpg", same}, {"D/photo10.jpg", same}}},
       {"S/photo.jpg = D/photo.jpg", "S/photo.jpg = D/photo2.jpg"},
       "photo.jpg is already there as D/photo2.jpg\n",
       Tally(0, 1, 0),
       {},
       true},
      {"a destination that can't be listed: an error naming it, and the run goes on",
       true,
       {.matches = {"a.txt", "b.txt"}, .listing_error = 13},
       {},
       "ERROR: a.txt was not copied!\nERROR: b.txt was not copied!\n",
       "a.txt: can't read D/ to compare it: error 13\nb.txt: can't read D/ to compare it: "
       "error 13\n" +
           Tally(0, 0, 2),
       {},
       false},
#ifdef _WIN32
      // The line names the file as the destination has it.
      {"a numbered name in another letter case",
       true,
       {.matches = {"photo.jpg"},
        .existing = {"D/PHOTO1.JPG"},
        .comparisons = {{"D/PHOTO1.JPG", same}}},
       {"S/photo.jpg = D/PHOTO1.JPG"},
       "photo.jpg is already there as D/PHOTO1.JPG\n",
       Tally(0, 1, 0),
       {},
       true},
#endif
      {"without the option nothing is compared",
       false,
       {.matches = {"photo.jpg"},
        .existing = {"D/photo.jpg"},
        .comparisons = {{"D/photo.jpg", same}}},
       {},
       "photo.jpg >>> D/photo0.jpg  \n",
       Tally(1, 0, 0),
       {"S/photo.jpg -> D/photo0.jpg"},
       true},
  };
  for (const ComparingCase& c : cases) {
    EXPECT_EQ(PlayRun(c.script, {.skip_identical = c.skip_identical}), c.all_done) << c.name;
    EXPECT_EQ(test::ComparisonsAsked(), Natively(c.compared)) << c.name;
    EXPECT_EQ(test::Written(), Native(c.written)) << c.name;
    EXPECT_EQ(test::ErrorsWritten(), Native(c.errors)) << c.name;
    EXPECT_EQ(test::CopiesAsked(), Natively(c.copies)) << c.name;
    EXPECT_EQ(test::ListingsAsked(), c.skip_identical ? 1 : 0) << c.name;
    EXPECT_EQ(RenameCounter, 0) << c.name;
  }
}

// A run whose lines, reasons and result are given as a whole.
struct RunCase {
  std::string name;
  Script script;  // With '/' in its paths.
  RunOptions options;
  std::string written;
  std::string errors;
  std::vector<std::string> copies;
  bool all_done;
};

void ExpectRun(const RunCase& c) {
  EXPECT_EQ(PlayRun(c.script, c.options), c.all_done) << c.name;
  EXPECT_EQ(test::Written(), Native(c.written)) << c.name;
  EXPECT_EQ(test::ErrorsWritten(), Native(c.errors)) << c.name;
  EXPECT_EQ(test::CopiesAsked(), Natively(c.copies)) << c.name;
}

TEST(CopyRunScriptedTest, EveryFileNotCopiedSaysWhyOnStandardError) {
  const std::string long_name(256, 'n');
  // A name one too long for its path in the source, and one that fits with no room for a number.
  const std::string wide_name(254, 'w');
  const std::string full_name(253, 'f');
  const RunCase cases[] = {
      {"a name longer than a field: the folder that holds it",
       {.matches = {long_name}},
       {},
       "SKIPPED: a file whose name is longer than 255 characters!\n",
       "S: holds a file whose name is longer than 255 characters\n" + Tally(0, 0, 1),
       {},
       false},
      {"a name outside the code page",
       {.matches = {std::string(test::kInexactMark) + "caf?.txt"}},
       {},
       "caf?.txt >>> SKIPPED: name outside the system's code page!\n",
       "caf?.txt: its name holds a character outside the system's code page\n" + Tally(0, 0, 1),
       {},
       false},
      {"a path in the source longer than a field",
       {.matches = {wide_name}},
       {},
       wide_name + " >>> SKIPPED: path longer than 255 characters!\n",
       wide_name + ": its path in the source is longer than 255 characters\n" + Tally(0, 0, 1),
       {},
       false},
      {"a copy's path in the destination longer than a field",
       {.matches = {full_name}, .existing = {"D/" + full_name}},
       {},
       full_name + " >>> SKIPPED: path longer than 255 characters!\n",
       full_name + ": its copy's path in the destination would be longer than 255 characters\n" +
           Tally(0, 0, 1),
       {},
       false},
  };
  for (const RunCase& c : cases) ExpectRun(c);
}

TEST(CopyRunScriptedTest, ADestinationMovedStopsEveryLaterCopy) {
  // In place for the first file only: the second and every later one are refused, even the one
  // whose own check would have skipped it.
  ExpectRun({"moved after the first file",
             {.matches = {"a.txt", "b.txt", "c.txt"}, .destination_checks_in_place = 1},
             {},
             "a.txt >>> D/a.txt  \nERROR: b.txt was not copied!\nERROR: c.txt was not copied!\n",
             "b.txt: can't open the destination folder D/: the destination folder was moved or "
             "replaced\nc.txt: can't open the destination folder D/: the destination folder was "
             "moved or replaced\n" +
                 Tally(1, 0, 2),
             {"S/a.txt -> D/a.txt"},
             false});
  EXPECT_EQ(test::CopyRunsEnded(), 1);
}

TEST(CopyRunScriptedTest, WhatHoldsForTheWholeDestinationIsSaidOnce) {
  auto failing = [](CopyCheck check) {
    return CopyOutcome{CopyResult::kFailed, CopyStep::kRunCopyProgram, check, 0, {}, true};
  };
  CopyOutcome times_lost;
  times_lost.times_kept = false;
  const RunCase cases[] = {
      {"no copy program: each file its ERROR line, the reason once",
       {.matches = {"a.txt", "b.txt"},
        .copy_outcomes = {{"D/a.txt", failing(CopyCheck::kNoCopyProgram)},
                          {"D/b.txt", failing(CopyCheck::kNoCopyProgram)}}},
       {},
       "a.txt >>> D/a.txt  \nERROR: a.txt was not copied!\nb.txt >>> D/b.txt  \nERROR: b.txt was "
       "not copied!\n",
       "a.txt: can't copy it to D/a.txt: the copy command cp was not found on PATH\n" +
           Tally(0, 0, 2),
       {"S/a.txt -> D/a.txt", "S/b.txt -> D/b.txt"},
       false},
      {"every file another user's: the reason once",
       {.matches = {"a.txt", "b.txt"},
        .copy_outcomes = {{"D/a.txt", failing(CopyCheck::kOthersOwnFiles)},
                          {"D/b.txt", failing(CopyCheck::kOthersOwnFiles)}}},
       {},
       "a.txt >>> D/a.txt  \nERROR: a.txt was not copied!\nb.txt >>> D/b.txt  \nERROR: b.txt was "
       "not copied!\n",
       "a.txt: can't copy it to D/a.txt: its file system makes every file another user's, who "
       "could send a copy elsewhere; no file is copied there\n" +
           Tally(0, 0, 2),
       {"S/a.txt -> D/a.txt", "S/b.txt -> D/b.txt"},
       false},
      {"times not kept: the copies count as made, and it is said once",
       {.matches = {"a.txt", "b.txt"},
        .copy_outcomes = {{"D/a.txt", times_lost}, {"D/b.txt", times_lost}}},
       {},
       "a.txt >>> D/a.txt  \nb.txt >>> D/b.txt  \n",
       "D/: the modification times of the copies could not be kept there; the copies are made\n" +
           Tally(2, 0, 0),
       {"S/a.txt -> D/a.txt", "S/b.txt -> D/b.txt"},
       true},
  };
  for (const RunCase& c : cases) ExpectRun(c);
}

TEST(CopyRunScriptedTest, WhatTheRunLeftBehindIsSaidAsTheCopyCommandsSaidIt) {
  CopyOutcome left;
  left.left_behind = {Native("D/.veltram-1"), 39};
  ExpectRun({"by a copy, and at the end",
             {.matches = {"a.txt"},
              .copy_outcomes = {{"D/a.txt", left}},
              .left_at_end = {Native("D/.veltram-2"), 16}},
             {.verify = true},
             "a.txt >>> D/a.txt  \n",
             "D/.veltram-1: can't remove the program's private directory: error 39\n"
             "D/.veltram-2: can't remove the program's private directory: error 16\n" +
                 Tally(1, 0, 0),
             {"S/a.txt -> D/a.txt"},
             true});
  EXPECT_TRUE(test::LastSettings().verify);
}

TEST(CopyRunScriptedTest, UnderWineANameTheInterpreterWouldChangeIsSkipped) {
  const std::string reason =
      ": can't reach S/%s under its exact name: the command interpreter would "
      "read a part of it as a variable\n";
  auto because = [&](const std::string& name, const std::string& path) {
    std::string line = name + reason;
    return line.replace(line.find("%s"), 2, path);
  };
  ExpectRun({"percent and exclamation marks, in a name and in a folder",
             {.matches = {"100%.jpg", "a!b.txt", "ok.txt"},
              .folder_matches = {{"S/50%", {"x.jpg"}}},
              .subfolders = {{"S", {"50%"}}},
              .under_wine = true},
             {.subfolders = true},
             "SKIPPED: 100%.jpg can't be reached under its exact name!\n"
             "SKIPPED: a!b.txt can't be reached under its exact name!\n"
             "ok.txt >>> D/ok.txt  \n"
             "SKIPPED: 50%/x.jpg can't be reached under its exact name!\n",
             because("100%.jpg", "100%.jpg") + because("a!b.txt", "a!b.txt") +
                 because("50%/x.jpg", "50%/x.jpg") + Tally(1, 0, 3),
             {"S/ok.txt -> D/ok.txt"},
             false});
  // Elsewhere the same names are copied.
  ExpectRun({"not under Wine",
             {.matches = {"100%.jpg"}},
             {},
             "100%.jpg >>> D/100%.jpg  \n",
             Tally(1, 0, 0),
             {"S/100%.jpg -> D/100%.jpg"},
             true});
}

TEST(CopyRunScriptedTest, SubfoldersAreWalkedInTheOrderOfTheirNames) {
  const std::string deep(240, 'd');
  const RunCase cases[] = {
      {"the folder's own matches first, then each subfolder, depth first, whatever the listing's "
       "order",
       {.matches = {"IMG_0001.JPG"},
        .folder_matches = {{"S/100CANON", {"IMG_0001.JPG", "IMG_0002.JPG"}},
                           {"S/101CANON", {"IMG_0001.JPG"}},
                           {"S/100CANON/a", {"IMG_0001.JPG"}}},
        .subfolders = {{"S", {"101CANON", "100CANON"}}, {"S/100CANON", {"a"}}}},
       {.subfolders = true},
       "IMG_0001.JPG >>> D/IMG_0001.JPG  \n"
       "100CANON/IMG_0001.JPG >>> D/IMG_00010.JPG  \n"
       "100CANON/IMG_0002.JPG >>> D/IMG_0002.JPG  \n"
       "100CANON/a/IMG_0001.JPG >>> D/IMG_00011.JPG  \n"
       "101CANON/IMG_0001.JPG >>> D/IMG_00012.JPG  \n",
       Tally(5, 0, 0),
       {"S/IMG_0001.JPG -> D/IMG_0001.JPG", "S/100CANON/IMG_0001.JPG -> D/IMG_00010.JPG",
        "S/100CANON/IMG_0002.JPG -> D/IMG_0002.JPG", "S/100CANON/a/IMG_0001.JPG -> D/IMG_00011.JPG",
        "S/101CANON/IMG_0001.JPG -> D/IMG_00012.JPG"},
       true},
      {"without the option no subfolder is walked",
       {.matches = {"a.txt"},
        .folder_matches = {{"S/sub", {"b.txt"}}},
        .subfolders = {{"S", {"sub"}}}},
       {},
       "a.txt >>> D/a.txt  \n",
       Tally(1, 0, 0),
       {"S/a.txt -> D/a.txt"},
       true},
      {"a subfolder that can't be read: its line, nothing under it, and the run goes on",
       {.folder_matches = {{"S/a", {test::kSearchFails}},
                           {"S/a/inner", {"x.txt"}},
                           {"S/b", {"y.txt"}}},
        .subfolders = {{"S", {"a", "b"}}, {"S/a", {"inner"}}}},
       {.subfolders = true},
       "ERROR: Source directory S/a could not be read!\nb/y.txt >>> D/y.txt  \n",
       "S/a: can't read the folder: error 5\n1 copied, 0 already there, 0 not copied, 1 folder "
       "not read\n",
       {"S/b/y.txt -> D/y.txt"},
       false},
      {"a folder whose subfolders can't be listed: its line, and the run goes on",
       {.folder_matches = {{"S/a", {"x.txt"}}, {"S/b", {"y.txt"}}},
        .subfolders = {{"S", {"a", "b"}}, {"S/a", {test::kSearchFails}}}},
       {.subfolders = true},
       "a/x.txt >>> D/x.txt  \nERROR: Source directory S/a could not be read!\nb/y.txt >>> "
       "D/y.txt  \n",
       "S/a: can't read the folder: error 5\n2 copied, 0 already there, 0 not copied, 1 folder "
       "not read\n",
       {"S/a/x.txt -> D/x.txt", "S/b/y.txt -> D/y.txt"},
       false},
      {"a folder whose path passes the limit is skipped, and its siblings are walked",
       {.folder_matches = {{"S/" + deep + "/e", {"x.txt"}}, {"S/" + deep + "/f", {"y.txt"}}},
        .subfolders = {{"S", {deep}}, {"S/" + deep, {"e", "f" + std::string(20, 'f'), "g"}}}},
       {.subfolders = true},
       deep + "/e/x.txt >>> D/x.txt  \n" + deep + "/" + "f" + std::string(20, 'f') +
           " >>> SKIPPED: path longer than 255 characters!\n",
       deep + "/" + "f" + std::string(20, 'f') +
           ": the folder's path is longer than 255 characters; nothing in it is copied\n"
           "1 copied, 0 already there, 0 not copied, 1 folder not read\n",
       {"S/" + deep + "/e/x.txt -> D/x.txt"},
       false},
      {"a subfolder's name outside the code page ends the walk of its folder",
       {.folder_matches = {{"S/b", {"y.txt"}}},
        .subfolders = {{"S", {std::string(test::kInexactMark) + "a?", "b"}}}},
       {.subfolders = true},
       "ERROR: Source directory S could not be read!\n",
       "S: can't read the folder: a subfolder's name holds a character outside the system's "
       "code page\n0 copied, 0 already there, 0 not copied, 1 folder not read\n",
       {},
       false},
      {"the source that can't be read ends the run before any subfolder",
       {.matches = {test::kSearchFails},
        .folder_matches = {{"S/a", {"x.txt"}}},
        .subfolders = {{"S", {"a"}}}},
       {.subfolders = true},
       "ERROR: Source directory S could not be read!\n",
       "S: can't read the folder: error 5\n0 copied, 0 already there, 0 not copied, 1 folder "
       "not read\n",
       {},
       false},
  };
  for (const RunCase& c : cases) ExpectRun(c);
}

// A dry run goes the way of the real run, line for line and to the same result, and asks for no
// copy and no private directory; the real run then follows on the same destination.
TEST(CopyRunScriptedTest, ADryRunWritesTheLinesOfTheRunThatFollowsAndCopiesNothing) {
  const Comparison same{Sameness::kSame};
  const Comparison failed{
      Sameness::kFailed,
      {CopyResult::kFailed, CopyStep::kCompareTaken, CopyCheck::kSystemError, 13}};
  struct DryCase {
    std::string name;
    Script script;
    RunOptions options;
  };
  const DryCase cases[] = {
      {"free names, this run's names counting as taken",
       {.matches = {"photo.jpg", "photo0.jpg"},
        .existing = {"D/photo.jpg"},
        .folder_matches = {{"S/sub", {"photo.jpg"}}},
        .subfolders = {{"S", {"sub"}}}},
       {.subfolders = true}},
      {"already there, under a name of this run too",
       {.matches = {"a.jpg", "b.jpg"},
        .existing = {"D/a.jpg"},
        // The dry run compares with the match whose copy would stand there.
        .comparisons = {{"D/a.jpg", same}, {"D/b.jpg", same}, {"S/b.jpg", same}},
        .folder_matches = {{"S/sub", {"b.jpg"}}},
        .subfolders = {{"S", {"sub"}}}},
       {.skip_identical = true, .subfolders = true}},
      {"skipped and failed lines, and a folder that can't be read",
       {.matches = {std::string(256, 'n'), "c.txt", "aux.txt"},
        .existing = {"D/c.txt"},
        .comparisons = {{"D/c.txt", failed}},
        .unreachable = {"S/aux.txt"},
        .folder_matches = {{"S/x", {test::kSearchFails}}},
        .subfolders = {{"S", {"x"}}}},
       {.skip_identical = true, .subfolders = true}},
  };
  for (const DryCase& c : cases) {
    RunOptions dry = c.options;
    dry.dry_run = true;
    bool dry_result = PlayRun(c.script, dry);
    std::string dry_lines = test::Written();
    EXPECT_TRUE(test::CopiesAsked().empty()) << c.name;
    EXPECT_EQ(test::CopyRunsBegun(), 0) << c.name;
    EXPECT_EQ(test::CopyRunsEnded(), 0) << c.name;
    EXPECT_EQ(PlayRun(c.script, c.options), dry_result) << c.name;
    EXPECT_EQ(dry_lines, test::Written()) << c.name;
  }
}

TEST(CopyRunScriptedTest, TheTallySaysWhatTheRunDid) {
  const RunCase cases[] = {
      {"copied, already there and not copied",
       {.matches = {"a.txt", "b.txt", "c.txt", "d.txt"},
        .existing = {"D/b.txt"},
        .failing_copies = {{"D/c.txt", CopyResult::kFailed}},
        .comparisons = {{"D/b.txt", {Sameness::kSame}}}},
       {.skip_identical = true},
       "a.txt >>> D/a.txt  \nb.txt is already there as D/b.txt\nc.txt >>> D/c.txt  \nERROR: "
       "c.txt was not copied!\nd.txt >>> D/d.txt  \n",
       "c.txt: can't copy it to D/c.txt: the copy command failed\n" + Tally(2, 1, 1),
       {"S/a.txt -> D/a.txt", "S/c.txt -> D/c.txt", "S/d.txt -> D/d.txt"},
       false},
      {"a dry run says what it would do",
       {.matches = {"a.txt", "b.txt", std::string(256, 'n')},
        .existing = {"D/b.txt"},
        .comparisons = {{"D/b.txt", {Sameness::kSame}}}},
       {.skip_identical = true, .dry_run = true},
       "a.txt >>> D/a.txt  \nb.txt is already there as D/b.txt\nSKIPPED: a file whose name is "
       "longer than 255 characters!\n",
       "S: holds a file whose name is longer than 255 characters\ndry run, nothing copied: 1 would "
       "be copied, 1 already there, 1 would not be copied\n",
       {},
       false},
      {"no match", {}, {}, "", Tally(0, 0, 0), {}, true},
      // Past a few seconds, the bytes and the time too.
      {"a long run",
       {.matches = {"clip.mov"}, .copy_bytes = 3100000000, .copy_seconds = 3.2},
       {},
       "clip.mov >>> D/clip.mov  \n",
       "1 copied, 0 already there, 0 not copied (3.1 GB in 3 s)\n",
       {"S/clip.mov -> D/clip.mov"},
       true},
  };
  for (const RunCase& c : cases) ExpectRun(c);
}

TEST(CopyRunScriptedDeathTest, AnInterruptionNamesTheFileNotCopiedAndEndsWithoutATally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Script script{.matches = {"a.txt", "b.txt", "c.txt"}};
  script.copy_outcomes = {{"D/b.txt",
                           {CopyResult::kInterrupted,
                            CopyStep::kRunCopyProgram,
                            CopyCheck::kInterrupted,
                            0,
                            {},
                            true}}};
  EXPECT_EXIT(PlayRun(script), testing::ExitedWithCode(test::kInterruptedStatus),
              "^b\\.txt was not copied: the run was interrupted\n$");
}

}  // namespace
}  // namespace veltram
