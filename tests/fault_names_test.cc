// The native program under faults at the names that a run reads and takes: names taken by
// another process between the program's test and its copy, thousands of numbered names taken,
// source entries removed or swapped after the listing, files that can't be read for a comparison,
// and the copy command found along PATH.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e_cases.h"
#include "tests/harness/cp_shim.h"
#include "tests/harness/e2e_runner.h"
#include "tests/harness/program_run.h"
#include "tests/harness/temp_folder.h"

namespace veltram::test {
namespace {

namespace fs = std::filesystem;

// Another process takes the name in the moment between the program's test and its copy: what it
// put there stays as it is, and that match counts as not copied.
TEST(NameFaultTest, ANameTakenMeanwhileIsLeftUntouched) {
  struct Taker {
    std::string_view what;
    std::string_view script;  // Takes "$destination/a.txt".
    std::string_view left;    // What the tree shows there afterwards.
  };
  const Taker takers[] = {
      {"file", "printf 'theirs' > \"$destination/a.txt\"", "theirs"},
      {"folder", "mkdir \"$destination/a.txt\"", "<dir>"},
      {"link", "ln -s nowhere \"$destination/a.txt\"", "-> nowhere"},
  };
  for (const Taker& taker : takers) {
    SCOPED_TRACE(taker.what);
    CpShim shim("[ \"$name\" = a.txt ] && " + std::string(taker.script));
    TempFolder work;
    work.WriteFile("src/a.txt", "mine");
    work.WriteFile("src/b.txt", "b");
    work.MakeDirectory("dst");
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.environment = {shim.PathVariable()}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(RunLines(run.output), Sorted({"a.txt >>> dst/a.txt  ", "ERROR: a.txt was not copied!",
                                            "b.txt >>> dst/b.txt  "}));
    EXPECT_EQ(work.Tree(), (Tree{{"src", "<dir>"},
                                 {"src/a.txt", "mine"},
                                 {"src/b.txt", "b"},
                                 {"dst", "<dir>"},
                                 {"dst/a.txt", std::string(taker.left)},
                                 {"dst/b.txt", "b"}}));
  }
}

// Thousands of numbered names already taken: the search goes on to the first free number.
TEST(NameFaultTest, FindsTheFreeNumberPastThousandsOfTakenNames) {
  constexpr int kTaken = 3000;
  EndToEndCase c = {
      .name = "crowded",
      .before = {{"src/photo.jpg", "new"}, {"dst/photo.jpg", "old"}},
      .answers = {"src", "dst", "jpg"},
      .keys = {"\r"},
      .output = Dialogue("src/*.jpg", "dst/") + kStart + Copied("photo.jpg", "dst/photo3000.jpg"),
      .added = {{"dst/photo3000.jpg", "new"}}};
  for (int i = 0; i < kTaken; ++i) {
    c.before.push_back({"dst/photo" + std::to_string(i) + ".jpg", "old"});
  }
  RunCase(c, Mode::kFileToFile, NativeTarget());
}

// A cp stand-in's script that notes each copy's name and, at the first copy, removes every other
// file of the source and runs `make` for each ("$f" its path), as a swap after the listing.
std::string SwapOtherSources(const TempFolder& work, std::string_view make) {
  return "echo \"$name\" >> \"$state/calls\"\n"
         "[ \"$(wc -l < \"$state/calls\")\" = 1 ] && for f in '" +
         (work.Path() / "src").string() + "'/*; do [ \"${f##*/}\" = \"$name\" ] || " +
         "{ rm \"$f\" && " + std::string(make) + "; }; done";
}

// A source entry that another process puts something else in place of after the listing: that
// match gets an ERROR line, no copy command is started for it, and the run ends at once. The
// first copy makes the swap of every other match, so that whatever the order of the directory,
// one match is copied whole and one meets the swap.
TEST(NameFaultTest, ASourceEntryThatIsNoLongerAFileIsReported) {
  struct Swap {
    std::string_view what;
    std::string_view make;  // Makes "$f" anew.
  };
  const Swap swaps[] = {
      {"a FIFO", "mkfifo \"$f\""},
      {"a link to /dev/zero", "ln -s /dev/zero \"$f\""},
      {"a directory", "mkdir \"$f\""},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.what);
    TempFolder work;
    MakeTwoFiles(work);
    CpShim shim(SwapOtherSources(work, swap.make));
    auto started = std::chrono::steady_clock::now();
    // A copy that reads the device anyway stops at the size limit, not at a full disk.
    Outcome run = RunWithEnter(work, {"src", "dst", ""},
                               {.environment = {shim.PathVariable()}, .file_size_limit = 1 << 20});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(run.status, 2);
    std::string copied = ReadFile(shim.State() / "calls");
    ASSERT_EQ(std::count(copied.begin(), copied.end(), '\n'), 1) << "cp was started for " << copied;
    copied.pop_back();
    std::string swapped = copied == "a.txt" ? "b.txt" : "a.txt";
    EXPECT_EQ(RunLines(run.output), Sorted({"a.txt >>> dst/a.txt  ", "b.txt >>> dst/b.txt  ",
                                            "ERROR: " + swapped + " was not copied!"}));
    // The source now holds what can't be read as a file: only the destination is looked at.
    EXPECT_EQ(ReadFile(work.Path() / "dst" / copied), copied == "a.txt" ? "a" : "bb");
    std::vector<std::string> destination;
    for (const fs::directory_entry& entry : fs::directory_iterator(work.Path() / "dst")) {
      destination.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(destination, std::vector<std::string>{copied});
  }
}

// A source entry that another process removes, or puts a folder in place of, after the listing:
// that match's line on standard error says so, and no cp is started for it.
TEST(NameFaultTest, ASourceSwappedAfterTheListingSaysWhy) {
  struct Swap {
    std::string_view what;
    std::string_view make;  // Makes "$f" anew, or leaves it removed.
    std::string_view reason;
  };
  const Swap swaps[] = {
      {"removed", ":", "No such file or directory"},
      {"a folder", "mkdir \"$f\"", "it is no longer the plain file that was listed"},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.what);
    TempFolder work;
    MakeTwoFiles(work);
    CpShim shim(SwapOtherSources(work, swap.make));
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.environment = {shim.PathVariable()}});
    EXPECT_EQ(run.status, 2);
    std::string copied = ReadFile(shim.State() / "calls");
    ASSERT_EQ(copied.size(), 6u) << "cp was started for " << copied;
    copied.pop_back();
    std::string swapped = copied == "a.txt" ? "b.txt" : "a.txt";
    EXPECT_EQ(run.errors, "veltram: " + swapped + ": can't open src/" + swapped +
                              " for copying: " + std::string(swap.reason) + "\n");
  }
}

// A file that the program's user may not read, there or as the match, can't be compared: that
// match is neither copied nor taken for one already there; its line says so, standard error says
// why, and the status is 2. The run goes on with the next match.
TEST(NameFaultTest, AFileThatCannotBeReadForTheComparisonIsAFailureOfItsMatch) {
  if (!Root()) GTEST_SKIP() << "needs another user, from whom a file can be kept";
  for (std::string unreadable : {"dst/a.txt", "src/a.txt"}) {
    SCOPED_TRACE(unreadable);
    EndToEndCase c = {.name = unreadable,
                      .arguments = {"--skip-identical"},
                      .before = {{"src/a.txt", "same"}, {"src/b.txt", "b"}, {"dst/a.txt", "same"}},
                      .answers = {"src", "dst", ""},
                      .keys = {"\r"},
                      .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                                "ERROR: a.txt was not copied!\n" + Copied("b.txt", "dst{SEP}b.txt"),
                      .errors = "veltram: a.txt: can't read " + unreadable +
                                " to compare it: Permission denied\n"
                                "veltram: 1 copied, 0 already there, 1 not copied\n",
                      .status = 2,
                      .added = {{"dst/b.txt", "b"}}};
    Target target = NativeTarget();
    target.command = Unprivileged();
    target.command.push_back(ProgramForEveryone());
    target.adapt = [unreadable](Launch& launch) {
      fs::path work = launch.directory;
      fs::permissions(work / unreadable, fs::perms::owner_read | fs::perms::owner_write);
      fs::permissions(work / "dst", fs::perms::all);
    };
    RunCase(c, Mode::kFileToFile, target);
  }
}

// cp starts inside the private directory, but a relative entry of PATH still means the folder
// that the program was started in, as it does for every other command the user runs there: the
// cp found there is the one started, and nothing below the private directory could be.
TEST(NameFaultTest, ARelativeEntryOfPathIsReadFromTheFolderTheProgramStartedIn) {
  TempFolder work;
  work.WriteFile("src/a.txt", "a");
  work.MakeDirectory("dst");
  work.WriteFile("tools/cp",
                 "#!/bin/sh\necho started > \"$0.log\"\nexec '" + RealCp() + "' \"$@\"\n");
  fs::permissions(work.Path() / "tools/cp", fs::perms::owner_all);
  Outcome run =
      RunWithEnter(work, {"src", "dst", ""}, {.environment = {"PATH=tools:/usr/bin:/bin"}});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(RunLines(run.output), (std::vector<std::string>{"a.txt >>> dst/a.txt  "}));
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(work.Tree(), (Tree{{"src", "<dir>"},
                               {"src/a.txt", "a"},
                               {"dst", "<dir>"},
                               {"dst/a.txt", "a"},
                               {"tools", "<dir>"},
                               {"tools/cp", work.Tree().at("tools/cp")},
                               {"tools/cp.log", "started\n"}}));
}

}  // namespace
}  // namespace veltram::test
