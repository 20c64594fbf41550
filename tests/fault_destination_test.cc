// The native program under faults at the destination: the folder removed, renamed or swapped for
// a link under the run, the source given again as the destination, the private directory
// swapped by another user or left behind, file systems of another owner, and folders that may be
// written but not listed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e_cases.h"
#include "tests/harness/cp_shim.h"
#include "tests/harness/e2e_runner.h"
#include "tests/harness/mounted.h"
#include "tests/harness/program_run.h"
#include "tests/harness/temp_folder.h"

namespace veltram::test {
namespace {

namespace fs = std::filesystem;

// The destination goes away while the run is under way: nothing is written anywhere else, every
// match left counts as not copied, and no private directory stays behind. The copy under way
// fails at its move; every later match is refused before any name is sought for it.
TEST(DestinationFaultTest, ADestinationThatGoesAwayMidRunTakesNoFurtherCopy) {
  struct Fault {
    std::string_view what;
    std::string_view script;
    Tree destination_after;  // The entries that stand in the destination's place afterwards.
  };
  const Fault faults[] = {
      {"removed", "rm -rf \"$destination\"", {}},
      {"renamed", "mv \"$destination\" \"$destination.moved\"", {{"dst.moved", "<dir>"}}},
      {"replaced by a file",
       "mv \"$destination\" \"$destination.moved\" && printf 'file' > \"$destination\"",
       {{"dst.moved", "<dir>"}, {"dst", "file"}}},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    CpShim shim(fault.script);
    TempFolder work;
    work.WriteFile("src/a.txt", "a");
    work.WriteFile("src/b.txt", "b");
    work.WriteFile("src/c.txt", "c");
    work.MakeDirectory("dst");
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.environment = {shim.PathVariable()}});
    EXPECT_EQ(run.status, 2);
    std::vector<std::string> lines = RunLines(run.output);
    ASSERT_FALSE(lines.empty());
    // Sorted, the one progress line comes last, after the ERROR lines.
    std::string first = lines.back().substr(0, 5);
    std::vector<std::string> expected = {first + " >>> dst/" + first + "  "};
    for (std::string_view name : {"a.txt", "b.txt", "c.txt"}) {
      expected.push_back("ERROR: " + std::string(name) + " was not copied!");
    }
    EXPECT_EQ(lines, Sorted(expected));
    EXPECT_EQ(run.tally, "veltram: 0 copied, 0 already there, 3 not copied\n");
    Tree tree = {{"src", "<dir>"}, {"src/a.txt", "a"}, {"src/b.txt", "b"}, {"src/c.txt", "c"}};
    tree.insert(fault.destination_after.begin(), fault.destination_after.end());
    EXPECT_EQ(work.Tree(), tree);
  }
}

// After the run's first copy, the destination's path is made to lead to a folder that the
// program's user alone may enter, by a link put in its place: the copy under way when that
// happens, and every match after it, fails with its reason, status 2, and nothing is written
// into that folder or anywhere else but the first copy into the destination held.
TEST(DestinationFaultTest, ADestinationSwappedForALinkMidRunTakesNoFurtherCopy) {
  TempFolder work;
  work.WriteFile("src/a.txt", "a");
  work.WriteFile("src/b.txt", "bb");
  work.WriteFile("src/c.txt", "ccc");
  work.MakeDirectory("victim");
  fs::permissions(work.Path() / "victim", fs::perms::owner_all);
  work.MakeDirectory("dst");
  // The second cp finds the swap done.
  CpShim shim(
      "echo \"$name\" >> \"$state/calls\"\n"
      "[ \"$(wc -l < \"$state/calls\")\" = 2 ] && mv \"$destination\" \"$destination.moved\" && "
      "ln -s victim \"$destination\"");
  Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.environment = {shim.PathVariable()}});
  EXPECT_EQ(run.status, 2);
  std::vector<std::string> calls = SortedLines(ReadFile(shim.State() / "calls"));
  ASSERT_EQ(calls.size(), 2u) << "cp started for another copy after the swap";
  std::string first = ReadFile(shim.State() / "calls").substr(0, 5);
  std::string second = first == calls[0] ? calls[1] : calls[0];
  std::string last;
  for (std::string name : {"a.txt", "b.txt", "c.txt"}) {
    if (name != first && name != second) last = name;
  }
  std::vector<std::string> lines = {first + " >>> dst/" + first + "  "};
  for (std::string line : NotCopied(second, "dst/")) lines.push_back(line);
  // Refused before any name is sought for it.
  lines.push_back("ERROR: " + last + " was not copied!");
  EXPECT_EQ(RunLines(run.output), Sorted(lines));
  EXPECT_EQ(run.tally, "veltram: 1 copied, 0 already there, 2 not copied\n");
  EXPECT_EQ(run.errors, "veltram: " + second + ": can't give the copy the name dst/" + second +
                            ": the destination folder was moved or replaced\n"
                            "veltram: " +
                            last +
                            ": can't open the destination folder dst/: the destination folder was "
                            "moved or replaced\n");
  EXPECT_EQ(work.Tree(), (Tree{{"src", "<dir>"},
                               {"src/a.txt", "a"},
                               {"src/b.txt", "bb"},
                               {"src/c.txt", "ccc"},
                               {"victim", "<dir>"},
                               {"dst", "-> victim"},
                               {"dst.moved", "<dir>"},
                               {"dst.moved/" + first, first == "a.txt"   ? "a"
                                                      : first == "b.txt" ? "bb"
                                                                         : "ccc"}}));
}

// However the destination spells the source, the run ends and copies each file once.
TEST(DestinationFaultTest, EndsWhenTheDestinationIsTheSourceHoweverSpelled) {
  struct Spelling {
    std::string source;
    std::string destination;  // As typed.
    std::string shown;        // As the program shows it, with its separator.
  };
  const Spelling spellings[] = {
      {"src", "src/", "src/"},    {"src", "src//", "src//"},
      {"src", "./src", "./src/"}, {"src", "src/../src", "src/../src/"},
      {"src", "link", "link/"},   {"src", "link/.", "link/./"},
      {"link", "src", "src/"},    {"./src/", "src", "src/"},
  };
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.destination);
    EndToEndCase c = {.name = s.destination,
                      .before = {{"src/a.txt", "a"}, {"src/a0.txt", "a0"}, {"link", "-> src"}},
                      .answers = {s.source, s.destination, ""},
                      .keys = {"\r"},
                      .output = Dialogue(s.source + "/*.*", s.shown) + kStart +
                                Copied("a.txt", s.shown + "a1.txt") +
                                Copied("a0.txt", s.shown + "a00.txt"),
                      .added = {{"src/a1.txt", "a"}, {"src/a00.txt", "a0"}}};
    RunCase(c, Mode::kFileToFile, NativeTarget());
  }
}

// Another user waits for the private directory to appear in a destination that all may write
// to, renames it away, and puts a directory of its name in its place, full of links named like
// the source files that lead into a victim folder. The program as root copies through that: no
// victim file changes, no link stands in the destination, and each copy is exact or reported.
TEST(DestinationFaultTest, AnotherUserSwappingThePrivateDirectoryRedirectsNoCopy) {
  if (!Root()) GTEST_SKIP() << "needs root, to run the attacker as another user";
  constexpr int kFiles = 100;
  TempFolder work;
  Tree source;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "s" + std::to_string(1000 + i).substr(1) + ".txt";
    source[name] = "copy of " + name;
    work.WriteFile("src/" + name, source[name]);
    work.WriteFile("victim/" + name, "victim");
  }
  work.MakeDirectory("dst");
  fs::permissions(work.Path() / "dst", fs::perms::all);  // Without the sticky bit.
  // The first copy waits until the swap is done, so that every copy meets it.
  CpShim shim(
      "[ -e \"$state/started\" ] || { : > \"$state/started\"; i=0; "
      "while [ ! -e \"$state/swapped\" ] && [ $i -lt 1000 ]; do sleep 0.01; "
      "i=$((i + 1)); done; }");
  fs::permissions(shim.State(), fs::perms::all);
  const std::string attack =
      "cd \"$1\" || exit 1\n"
      "while :; do for p in .veltram-*; do [ -d \"$p\" ] && break 2; done; sleep 0.01; done\n"
      "mv \"$p\" stolen && mkdir \"$p\" || exit 1\n"
      "for f in \"$2\"/*; do ln -s \"$f\" \"$p/${f##*/}\"; done\n"
      ": > \"$3/swapped\"\n";
  std::vector<std::string> attacker = Unprivileged();
  for (std::string argument :
       {std::string("sh"), std::string("-c"), attack, std::string("sh"),
        (work.Path() / "dst").string(), (work.Path() / "victim").string(), shim.State().string()}) {
    attacker.push_back(argument);
  }
  Helper helper(attacker);
  ASSERT_TRUE(helper.Started());
  Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.environment = {shim.PathVariable()}});
  ASSERT_TRUE(fs::exists(shim.State() / "swapped")) << "the attack did not happen";

  Tree tree = work.Tree();
  std::vector<std::string> lines = RunLines(run.output);
  int reported = 0;
  for (const auto& [name, content] : source) {
    SCOPED_TRACE(name);
    EXPECT_EQ(tree["victim/" + name], "victim");
    bool failed = std::count(lines.begin(), lines.end(), "ERROR: " + name + " was not copied!");
    reported += failed;
    if (!failed) {
      EXPECT_EQ(tree["dst/" + name], content);
      EXPECT_FALSE(fs::is_symlink(work.Path() / "dst" / name));
    }
  }
  EXPECT_EQ(run.status, reported > 0 ? 2 : 0);
  for (const fs::directory_entry& entry : fs::directory_iterator(work.Path() / "dst")) {
    EXPECT_FALSE(entry.is_symlink()) << entry.path();
  }
}

// A private directory that can't be removed, in an append-only destination: the copies are
// made, and standard error says once where the directory stays.
TEST(DestinationFaultTest, APrivateDirectoryThatCannotBeRemovedIsReported) {
  TempFolder work;
  MakeTwoFiles(work);
  if (!Shell("chattr +a '" + (work.Path() / "dst").string() + "'")) {
    GTEST_SKIP() << "no append-only folders here";
  }
  Outcome run = RunWithEnter(work, {"src", "dst", ""});
  Shell("chattr -a '" + (work.Path() / "dst").string() + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(RunLines(run.output), kTwoFilesLines);
  std::string left;
  for (const fs::directory_entry& entry : fs::directory_iterator(work.Path() / "dst")) {
    std::string name = entry.path().filename().string();
    if (name.rfind(".veltram-", 0) == 0) left = "dst/" + name;
  }
  ASSERT_NE(left, "");
  EXPECT_EQ(run.errors, "veltram: " + left +
                            ": can't remove the program's private directory: Operation not "
                            "permitted\n");
  Tree expected = kTwoFilesCopied;
  expected[left] = "<dir>";
  EXPECT_EQ(work.Tree(), expected);
}

// File systems that give every entry one owner, another user (a stick mounted for the user at
// the desk), and root copies onto them. exFAT holds no links, so nothing there leads elsewhere,
// and every copy is made; NTFS can hold them, so that user could lead a copy anywhere: each file
// is refused with its reason. Nothing stays behind on either.
TEST(DestinationFaultTest, AFileSystemOfAnotherOwnerIsWrittenOnlyWhereItHoldsNoLinks) {
  if (!Root()) GTEST_SKIP() << "needs root, to mount a file system for another user";
  if (!Shell("command -v mkfs.exfat mount.exfat-fuse mkntfs ntfs-3g losetup && test -c /dev/fuse "
             "&& losetup -f")) {
    GTEST_SKIP() << "needs FUSE, a free loop device, exfat-fuse, exfatprogs and ntfs-3g";
  }
  struct Kind {
    std::string_view what;
    std::string_view make_and_mount;
    bool copied;
  };
  const Kind kinds[] = {
      {"exFAT",
       "mkfs.exfat \"$loop\" && mount.exfat-fuse -o uid=1000,gid=1000 \"$loop\" \"$folder\"", true},
      {"NTFS", "mkntfs -F -q \"$loop\" && ntfs-3g -o uid=1000,gid=1000 \"$loop\" \"$folder\"",
       false},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    Mounted stick = Mounted::Image(std::string(kind.make_and_mount));
    if (!stick.Ok()) {
      ADD_FAILURE() << "can't mount " << kind.what << " on a loop device";
      continue;
    }
    TempFolder work;
    work.WriteFile("src/a.txt", "a");
    work.WriteFile("src/b.txt", "b");
    const std::string destination = stick.Folder().string() + "/";
    Outcome run = RunWithEnter(work, {"src", destination, ""});
    if (kind.copied) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(RunLines(run.output), Sorted({"a.txt >>> " + destination + "a.txt  ",
                                              "b.txt >>> " + destination + "b.txt  "}));
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(stick.Entries(), (Tree{{"a.txt", "a"}, {"b.txt", "b"}}));
    } else {
      // Each file keeps its ERROR line; why is said once, for the first file that met it.
      EXPECT_EQ(run.status, 2);
      std::vector<std::string> lines = NotCopied("a.txt", destination);
      for (std::string line : NotCopied("b.txt", destination)) lines.push_back(line);
      EXPECT_EQ(RunLines(run.output), Sorted(lines));
      EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
      EXPECT_NE(run.errors.find(": can't make a private directory in " + destination +
                                ": its file system makes every file another user's, who could "
                                "send a copy elsewhere; no file is copied there\n"),
                std::string::npos)
          << run.errors;
      EXPECT_EQ(stick.Entries(), Tree{});
    }
  }
}

// A destination that may be written into and passed through but not listed takes every copy.
TEST(DestinationFaultTest, ADropBoxDestinationTakesEveryCopy) {
  TempFolder work;
  MakeTwoFiles(work);
  const fs::perms write_and_search = fs::perms::owner_write | fs::perms::owner_exec |
                                     fs::perms::group_write | fs::perms::group_exec |
                                     fs::perms::others_write | fs::perms::others_exec;
  fs::permissions(work.Path() / "dst", write_and_search);
  Outcome run =
      RunWithEnter(work, {"src", "dst", ""}, {.command = Unprivileged()}, {}, ProgramForEveryone());
  fs::permissions(work.Path() / "dst", fs::perms::owner_all);
  ExpectTwoFilesCopied(run, work);
}

// A strict umask of an ordinary user: the copies are made as a plain cp into the same folder
// would make them, and nothing stays behind.
TEST(DestinationFaultTest, AStrictUmaskTakesEveryCopy) {
  for (std::string mask : {"0222", "0277"}) {
    SCOPED_TRACE(mask);
    TempFolder work;
    MakeTwoFiles(work);
    fs::permissions(work.Path() / "dst", fs::perms::all);
    std::vector<std::string> through = Unprivileged();
    for (std::string part :
         {std::string("sh"), std::string("-c"), "umask " + mask + " && exec \"$0\""}) {
      through.push_back(part);
    }
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, {.command = through});
    ExpectTwoFilesCopied(run, work);
    EXPECT_EQ(run.errors, "");
  }
}

// While the summary waits for ENTER, before any copy, the destination's path is made to lead to
// another folder by a link put in its place. The folder held is the one that the person
// confirmed: no name is tested, compared or written through the link, so nothing lands behind
// it, no file there is taken for one already there, each free name is the held folder's, and
// every file fails with its reason and status 2.
TEST(DestinationFaultTest, ADestinationSwappedForALinkAtTheKeyTakesNoCopy) {
  struct Swap {
    std::string_view what;
    std::string option;
    Tree held;    // The destination's entries, below "dst/", before the swap.
    Tree behind;  // The entries of the folder behind the link, below "victim/".
  };
  const Swap swaps[] = {
      {"every name free on both sides", "", {}, {}},
      {"a name taken only behind the link", "", {}, {{"a.txt", "theirs"}}},
      {"a name taken only in the folder held", "", {{"a.txt", "old"}}, {}},
      // Reported as already there, with status 0, the run would be a false success.
      {"the same bytes only behind the link",
       "--skip-identical",
       {},
       {{"a.txt", "a"}, {"b.txt", "bb"}}},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.what);
    TempFolder work;
    MakeTwoFiles(work);
    work.MakeDirectory("victim");
    for (const auto& [name, content] : swap.held) work.WriteFile("dst/" + name, content);
    for (const auto& [name, content] : swap.behind) work.WriteFile("victim/" + name, content);
    // The program's arguments, after it, where RunWithEnter puts its path last.
    Launch launch;
    if (!swap.option.empty()) launch.command = {"sh", "-c", "exec \"$0\" " + swap.option};
    const Tree before = work.Tree();
    Outcome run = RunWithEnter(work, {"src", "dst", ""}, launch, [&](PtySession&) {
      fs::rename(work.Path() / "dst", work.Path() / "dst.moved");
      fs::create_symlink("victim", work.Path() / "dst");
    });
    EXPECT_EQ(run.status, 2);
    // Each file fails; a line that names its target names the held folder's free name.
    std::vector<std::string> failed;
    for (const std::string& line : RunLines(run.output)) {
      if (line.starts_with("ERROR: ")) {
        failed.push_back(line);
        continue;
      }
      std::string name = line.substr(0, line.find(' '));
      std::string stem = name.substr(0, name.rfind('.'));
      std::string free_name = swap.held.count(name) ? stem + "0.txt" : name;
      EXPECT_EQ(line, name + " >>> dst/" + free_name + "  ");
    }
    EXPECT_EQ(failed, Sorted({"ERROR: a.txt was not copied!", "ERROR: b.txt was not copied!"}));
    // Each file's line on standard error says why.
    for (std::string name : {"a.txt", "b.txt"}) {
      std::vector<std::string> reasons;
      for (const std::string& line : SortedLines(run.errors)) {
        if (line.starts_with("veltram: " + name + ": ")) reasons.push_back(line);
      }
      EXPECT_EQ(reasons.size(), 1u) << name << "\n" << run.errors;
      for (const std::string& reason : reasons) {
        EXPECT_TRUE(reason.ends_with(": the destination folder was moved or replaced")) << reason;
      }
    }
    // Nothing written anywhere: the folder behind the link and the folder held are as they were.
    Tree after = {{"dst", "-> victim"}};
    for (const auto& [path, content] : before) {
      if (path == "dst" || path.starts_with("dst/")) {
        after["dst.moved" + path.substr(3)] = content;
      } else {
        after[path] = content;
      }
    }
    EXPECT_EQ(work.Tree(), after);
  }
}

}  // namespace
}  // namespace veltram::test
