// The native program at the system's limits and refusals: every answer and composed path at the
// field's length limit, the descriptor limit, a full disk, folders that can't be entered or read,
// a listing that breaks midway, and output that can't be written.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e_cases.h"
#include "tests/harness/broken_listing.h"
#include "tests/harness/e2e_runner.h"
#include "tests/harness/mounted.h"
#include "tests/harness/program_run.h"
#include "tests/harness/temp_folder.h"

namespace veltram::test {
namespace {

namespace fs = std::filesystem;

const std::string kSourceTooLong = "\nERROR: Source path longer than 255 characters, aborting...\n";
const std::string kDestinationTooLong =
    "\nERROR: Destination path longer than 255 characters, aborting...!\n";
const std::string kMaskTooLong =
    "\nERROR: Source path and extension longer than 255 characters, aborting...\n";
const std::string kSkipped = " >>> SKIPPED: path longer than 255 characters!\n";

// Every answer and every composed path at, just under and just over the field's 255 characters.
// A path that fits is used as it is; one that doesn't is refused or skipped, never cut.
const std::vector<EndToEndCase>& LimitCases() {
  const std::string s251 = Repeat('s', 251), s252 = Repeat('s', 252), s255 = Repeat('s', 255);
  const std::string d253 = Repeat('d', 253), d254 = Repeat('d', 254), d255 = Repeat('d', 255);
  const std::string e249 = Repeat('e', 249), e250 = Repeat('e', 250), e256 = Repeat('e', 256);
  // Names whose destination path "dst/" + name is 255 and 256 characters long.
  const std::string n251 = Repeat('n', 247) + ".txt", n252 = Repeat('n', 248) + ".txt";
  // Stems that leave room in "dst/" + stem + number + ".txt" for one digit, not two.
  const std::string p246 = Repeat('p', 246), q246 = Repeat('q', 246);
  // Names whose source path "srcdir/" + name is 255 and 256 characters long.
  const std::string r248 = Repeat('r', 244) + ".txt", r249 = Repeat('r', 245) + ".txt";
  const std::string refused_mask = kBanner + kAskSource + kAskDestination + kAskExtension;
  // The numbered names taken before the run: p246 up to 8, q246 up to 9.
  std::vector<Entry> numbered = {{"src/" + p246 + ".txt", "p"},
                                 {"src/" + q246 + ".txt", "q"},
                                 {"dst/" + p246 + ".txt", "old"},
                                 {"dst/" + q246 + ".txt", "old"}};
  for (int i = 0; i <= 9; ++i) {
    if (i <= 8) numbered.push_back({"dst/" + p246 + std::to_string(i) + ".txt", "old"});
    numbered.push_back({"dst/" + q246 + std::to_string(i) + ".txt", "old"});
  }

  static const std::vector<EndToEndCase> cases = {
      {.name = "ASourceLineOf256IsRefused",
       .before = {{"dst/", ""}},
       .answers = {Repeat('s', 256), "dst", ""},
       .output = kBanner + kAskSource + kSourceTooLong,
       .status = 1},
      {.name = "ASourceOf255LeavesNoRoomForTheMask",
       .before = {{s255 + "/a", "a"}, {"dst/", ""}},
       .answers = {s255, "dst", ""},
       .output = refused_mask + kMaskTooLong,
       .status = 1},
      {.name = "ASourceOf252LeavesNoRoomForTheMask",
       .before = {{s252 + "/a", "a"}, {"dst/", ""}},
       .answers = {s252, "dst", ""},
       .output = refused_mask + kMaskTooLong,
       .status = 1},
      {.name = "ASourceOf251MakesAMaskOf255",
       .before = {{s251 + "/a", "a"}, {"dst/", ""}},
       .answers = {s251, "dst", ""},
       .keys = {"\r"},
       .output = Dialogue(s251 + "/*.*", "dst/") + kStart + Copied("a", "dst/a"),
       .added = {{"dst/a", "a"}}},
      {.name = "ADestinationLineOf256IsRefused",
       .before = {{"src/a", "a"}},
       .answers = {"src", Repeat('d', 256), ""},
       .output = kBanner + kAskSource + kAskDestination + kDestinationTooLong,
       .status = 1},
      {.name = "ADestinationOf255HasNoRoomForItsSeparator",
       .before = {{"src/a", "a"}, {d255 + "/", ""}},
       .answers = {"src", d255, ""},
       .output = kBanner + kAskSource + kAskDestination + kDestinationTooLong,
       .status = 1},
      {.name = "ADestinationOf255WithItsSeparatorHasNoRoomForAName",
       .before = {{"src/a", "a"}, {d254 + "/", ""}},
       .answers = {"src", d254 + "/", ""},
       .keys = {"\r"},
       .output = Dialogue("src/*.*", d254 + "/") + kStart + "a" + kSkipped,
       .status = 2},
      {.name = "ADestinationOf253TakesANameOfOne",
       .before = {{"src/a", "a"}, {d253 + "/", ""}},
       .answers = {"src", d253, ""},
       .keys = {"\r"},
       .output = Dialogue("src/*.*", d253 + "/") + kStart + Copied("a", d253 + "/a"),
       .added = {{d253 + "/a", "a"}}},
      {.name = "AnExtensionOf249MakesAMaskOf255",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", "*." + e249},
       .keys = {"\r"},
       .output = Dialogue("src/*." + e249, "dst/") + kStart},
      {.name = "AnExtensionOf250MakesAMaskTooLong",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", e250},
       .output = refused_mask + kMaskTooLong,
       .status = 1},
      {.name = "AnExtensionLineOf256IsRefused",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", e256},
       .output = refused_mask + kMaskTooLong,
       .status = 1},
      {.name = "ADestinationPathOf255IsCopiedAnd256Skipped",
       .before = {{"src/" + n251, "fits"}, {"src/" + n252, "long"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output =
           Dialogue("src/*.*", "dst/") + kStart + Copied(n251, "dst/" + n251) + n252 + kSkipped,
       .status = 2,
       .added = {{"dst/" + n251, "fits"}}},
      {.name = "ANumberThatNeedsOneCharacterTooManyIsSkipped",
       .before = numbered,
       .answers = {"src", "dst", "txt"},
       .keys = {"\r"},
       .output = Dialogue("src/*.txt", "dst/") + kStart +
                 Copied(p246 + ".txt", "dst/" + p246 + "9.txt") + q246 + ".txt" + kSkipped,
       .status = 2,
       .added = {{"dst/" + p246 + "9.txt", "p"}}},
      {.name = "ASourcePathOf256IsSkippedWhereTheDestinationFits",
       .before = {{"srcdir/" + r248, "fits"}, {"srcdir/" + r249, "long"}, {"d/", ""}},
       .answers = {"srcdir", "d", ""},
       .keys = {"\r"},
       .output =
           Dialogue("srcdir/*.*", "d/") + kStart + Copied(r248, "d/" + r248) + r249 + kSkipped,
       .status = 2,
       .added = {{"d/" + r248, "fits"}}},
  };
  return cases;
}

class LimitTest : public testing::TestWithParam<CaseParam> {};

TEST_P(LimitTest, Runs) {
  RunCase(LimitCases()[std::get<0>(GetParam())], std::get<1>(GetParam()), NativeTarget());
}

// Typed at the terminal, and from a file to a file: the answers' two ways in and the output's two
// ways out.
constexpr Mode kLimitModes[] = {Mode::kTypedToTerminal, Mode::kFileToFile};

INSTANTIATE_TEST_SUITE_P(AtTheLimit, LimitTest, CaseParams(LimitCases, kLimitModes),
                         CaseTestNames(LimitCases));

// Why a copy failed, in one line on standard error that names the file, the step and the
// system's reason; cp's own message, where it failed itself, names the copy by its real name.
// Standard output keeps its ERROR line, and nothing stays behind.
TEST(LimitFaultTest, AFailedCopySaysWhyOnStandardError) {
  struct Case {
    std::string_view what;
    bool needs_root;  // To mount a file system, or to be another user.
    std::function<std::string(const TempFolder&)> make;  // Gives the options of a tmpfs
                                                         // destination, or "" for dst itself.
    std::vector<std::string> through;
    std::string errors;  // DST stands for the destination as typed.
  };
  const Case cases[] = {
      {"a read-only destination",
       true,
       [](const TempFolder&) { return std::string("ro"); },
       {},
       "veltram: a.txt: can't make a private directory in DST: Read-only file system\n"},
      {"no right to write into the destination", false,
       [](const TempFolder& work) {
         fs::permissions(work.Path() / "dst", fs::perms::owner_read | fs::perms::owner_exec |
                                                  fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
         return std::string();
       },
       Unprivileged(),
       "veltram: a.txt: can't make a private directory in DST: Permission denied\n"},
      {"a full disk",
       true,
       [](const TempFolder& work) {
         work.WriteFile("src/a.txt", std::string(70000, 'a'));
         return std::string("size=16k");
       },
       {},
       "cp: error writing 'a.txt': No space left on device\n"
       "veltram: a.txt: can't copy it to DSTa.txt: the copy command failed\n"},
      {"the descriptor limit",
       false,
       [](const TempFolder&) { return std::string(); },
       {"bash", "-c", "exec 3>&-; ulimit -n 7 && exec \"$0\""},
       "veltram: a.txt: can't open src/a.txt for copying: Too many open files\n"},
      {"a source that can't be read", false,
       [](const TempFolder& work) {
         fs::permissions(work.Path() / "src/a.txt", fs::perms::none);
         fs::permissions(work.Path() / "dst", fs::perms::all);
         return std::string();
       },
       Unprivileged(), "veltram: a.txt: can't open src/a.txt for copying: Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A full disk is a small file system of its own, which only root may mount, and only where
    // the machine lets it (not in every container).
    if (c.needs_root && !CanMount()) continue;
    TempFolder work;
    work.WriteFile("src/a.txt", "a");
    work.MakeDirectory("dst");
    std::string options = c.make(work);
    std::optional<Mounted> mounted;
    std::string destination = "dst/";
    if (!options.empty()) {
      mounted.emplace(Mounted::Tmpfs(options));
      ASSERT_TRUE(mounted->Ok());
      destination = mounted->Folder().string() + "/";
    }
    const Tree before = work.Tree();
    Outcome run = RunWithEnter(work, {"src", destination, ""}, {.command = c.through});
    fs::permissions(work.Path() / "src/a.txt", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(RunLines(run.output), Sorted(NotCopied("a.txt", destination)));
    std::string errors = c.errors;
    if (std::size_t at = errors.find("DST"); at != std::string::npos) {
      errors.replace(at, 3, destination);
    }
    EXPECT_EQ(run.errors, errors);
    EXPECT_EQ(work.Tree(), before);
    if (mounted) {
      EXPECT_EQ(mounted->Entries(), Tree{});
    }
  }
}

// A search that can't start is no success: after ENTER one ERROR line and status 2. An existing
// file given as the source holds no matches, which is no failure.
TEST(LimitFaultTest, ASearchThatCannotStartIsReported) {
  struct Case {
    std::string_view what;
    std::vector<std::string> through;  // What the program is started through.
    std::function<void(const TempFolder&)> before_enter;
    std::string_view after_start;
    int status;
    Tree after;  // The folder afterwards: nothing copied.
    std::string program = NativeProgram();
  };
  const Tree untouched = {{"src", "<dir>"}, {"src/a.txt", "a"}, {"dst", "<dir>"}};
  const std::string failed = "ERROR: Source directory src could not be read!\n";
  const Case cases[] = {
      {"a folder that may be searched but not read", Unprivileged(),
       [](const TempFolder& work) {
         fs::permissions(work.Path() / "src", fs::perms::owner_write | fs::perms::owner_exec |
                                                  fs::perms::group_exec | fs::perms::others_exec);
       },
       failed, 2, untouched, ProgramForEveryone()},
      // Descriptors 0, 1 and 2, the terminal and the destination held: none is left for the
      // folder. Whatever the test runner left open on descriptor 3 is closed first.
      {"the descriptor limit",
       {"bash", "-c", "exec 3>&-; ulimit -n 5 && exec \"$0\""},
       {},
       failed,
       2,
       untouched},
      {"a folder removed while the summary waits",
       {},
       [](const TempFolder& work) { fs::remove_all(work.Path() / "src"); },
       failed,
       2,
       {{"dst", "<dir>"}}},
      {"a folder replaced by a file while the summary waits",
       {},
       [](const TempFolder& work) {
         fs::remove_all(work.Path() / "src");
         work.WriteFile("src", "file");
       },
       "",
       0,
       {{"src", "file"}, {"dst", "<dir>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder work;
    work.WriteFile("src/a.txt", "a");
    work.MakeDirectory("dst");
    Outcome run = RunWithEnter(
        work, {"src", "dst", ""}, {.command = c.through},
        [&](PtySession&) {
          if (c.before_enter) c.before_enter(work);
        },
        c.program);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, DialogueInFile("src/*.*", "dst/") + kStart + std::string(c.after_start))
        << run.errors;
    if (fs::is_directory(work.Path() / "src"))
      fs::permissions(work.Path() / "src", fs::perms::owner_all);
    EXPECT_EQ(work.Tree(), c.after);
  }
  // A file given as the source from the start.
  TempFolder work;
  work.WriteFile("src", "file");
  work.MakeDirectory("dst");
  Outcome run = RunWithEnter(work, {"src", "dst", ""});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, DialogueInFile("src/*.*", "dst/") + kStart);
  EXPECT_EQ(work.Tree(), (Tree{{"src", "file"}, {"dst", "<dir>"}}));
}

// What a folder that the program's user can't enter or read comes to, and why it says so on
// standard error: a source beyond one that can't be entered is refused as the system finds it,
// and a source folder that can't be read fails its search, each with the system's reason.
TEST(LimitFaultTest, AFolderThatCannotBeEnteredOrReadSaysWhy) {
  struct Case {
    std::string_view what;
    std::string source;
    std::function<void(const TempFolder&)> lock;
    std::string output;
    std::string errors;
    int status;
  };
  const Case cases[] = {
      {"a source inside a folder that can't be entered", "locked/src",
       [](const TempFolder& work) { fs::permissions(work.Path() / "locked", fs::perms::none); },
       WithEcho(kBanner + kAskSource + kSourceMissing, {}, false),
       "veltram: 'locked/src': Permission denied\n", 1},
      {"a source folder that may be entered but not read", "src",
       [](const TempFolder& work) {
         fs::permissions(work.Path() / "src",
                         fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
       },
       DialogueInFile("src/*.*", "dst/") + kStart +
           "ERROR: Source directory src could not be read!\n",
       "veltram: src: can't read the folder: Permission denied\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder work;
    work.WriteFile("locked/src/a.txt", "a");
    work.WriteFile("src/a.txt", "a");
    work.MakeDirectory("dst");
    c.lock(work);
    Outcome run = RunWithEnter(work, {c.source, "dst", ""}, {.command = Unprivileged()});
    fs::permissions(work.Path() / "locked", fs::perms::owner_all);
    fs::permissions(work.Path() / "src", fs::perms::owner_all);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(work.Tree().count("dst/a.txt"), 0u);
  }
}

// A listing of the source folder that breaks after its first entries, as a disk or a share that
// fails does: the search fails whole, with its line and the system's reason, and nothing is copied,
// never a run cut short in silence.
TEST(LimitFaultTest, AListingThatBreaksMidwayFailsTheSearch) {
  if (!Root()) GTEST_SKIP() << "needs root, to mount a file system in user space";
  TempFolder work;
  work.MakeDirectory("src");
  work.MakeDirectory("dst");
  BrokenListing listing((work.Path() / "src").string(), {"a.txt", "b.txt"});
  if (!listing.Started()) GTEST_SKIP() << "no file system in user space can be mounted here";
  Outcome run = RunWithEnter(work, {"src", "dst", ""});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, DialogueInFile("src/*.*", "dst/") + kStart +
                            "ERROR: Source directory src could not be read!\n");
  EXPECT_EQ(run.errors, "veltram: src: can't read the folder: Input/output error\n");
  EXPECT_TRUE(fs::is_empty(work.Path() / "dst"));
}

// Output that can't be written, to a full device or to a reader that has gone: the run goes on
// with the copies confirmed, its status is what the copies make it, and standard error says
// once, at the end, that output was lost.
TEST(LimitFaultTest, LostOutputLeavesTheRunWholeAndIsReportedOnce) {
  struct Sink {
    std::string_view what;
    std::vector<std::string> through;
    std::optional<std::string> output_file;
  };
  const Sink sinks[] = {
      {"a full device", {}, "/dev/full"},
      {"a reader that has gone", {"bash", "-c", "\"$0\" | true; exit \"${PIPESTATUS[0]}\""}, {}},
  };
  for (const Sink& sink : sinks) {
    SCOPED_TRACE(sink.what);
    TempFolder work;
    MakeTwoFiles(work);
    Outcome run = RunWithEnter(work, {"src", "dst", ""},
                               {.command = sink.through, .output_file = sink.output_file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors,
              "veltram: standard output could not be written; some of the program's output is "
              "lost\n");
    EXPECT_EQ(work.Tree(), kTwoFilesCopied);
  }
}

}  // namespace
}  // namespace veltram::test
