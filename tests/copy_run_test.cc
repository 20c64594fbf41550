/*
 * These tests check how a free destination name is chosen for a match, and then whole copy runs
 * over real folders. Input and results pass through shared variables rather than arguments: a test
 * sets the paths, the found name and the counter, calls the search or the run, then reads the
 * candidate name and path or the resulting tree. The destination has to be assigned and held
 * before either call. Since that state outlives a test, each search or run here sets it anew
 * first.
 */
#include "copy/copy_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/harness/temp_folder.h"

namespace veltram {
namespace {

using test::TempFolder;
using Tree = std::map<std::string, std::string>;

// The cases fill this by position, so the order of the fields matters. The views point at string
// literals, which outlive every case.
struct FreeNameCase {
  std::string_view name;
  std::vector<std::string_view> taken;  // Entries already in the destination; '/' marks a folder.
  std::string_view found;
  std::string_view chosen;
  std::int32_t counter;  // Numbered names formed on the way.
};

// Holds `destination` as the dialogue does, and makes `found` the match.
void Prepare(const TempFolder& destination, std::string_view found) {
  // HoldDestination reads the path just assigned, so the assignment comes first. ASSERT_TRUE needs
  // a function that returns void, as this one does.
  DestinationPath.Assign(destination.Prefix());
  ASSERT_TRUE(HoldDestination(DestinationPath).exists);
  FoundName.Assign(found);
  RenameCounter = 0;
}

// Whether the file system holds names that differ only in letter case as one, as Windows does.
#ifdef _WIN32
constexpr bool kCaseBlind = true;
#else
constexpr bool kCaseBlind = false;
#endif

// The expected counter is the last number tried plus one, as numbers start at 0: photo10.jpg means
// that 0 to 10 were formed, so 11. A match that is free at once leaves it at 0.
TEST(CopyRunTest, FindFreeNameTakesTheFirstNameNotTaken) {
  const FreeNameCase cases[] = {
      {"a free name is its own", {}, "photo.jpg", "photo.jpg", 0},
      {"a taken name gets 0", {"photo.jpg"}, "photo.jpg", "photo0.jpg", 1},
      {"then 1", {"photo.jpg", "photo0.jpg"}, "photo.jpg", "photo1.jpg", 2},
      {"a gap is filled", {"photo.jpg", "photo1.jpg"}, "photo.jpg", "photo0.jpg", 1},
      {"numbers go on past 9",
       {"photo.jpg", "photo0.jpg", "photo1.jpg", "photo2.jpg", "photo3.jpg", "photo4.jpg",
        "photo5.jpg", "photo6.jpg", "photo7.jpg", "photo8.jpg", "photo9.jpg"},
       "photo.jpg",
       "photo10.jpg",
       11},
      {"no extension", {"photo"}, "photo", "photo0", 1},
      {"the number goes before the last extension",
       {"archive.tar.gz"},
       "archive.tar.gz",
       "archive.tar0.gz",
       1},
      {"a dot file has an empty stem", {".profile"}, ".profile", "0.profile", 1},
      {"a dot file's numbers", {".profile", "0.profile"}, ".profile", "1.profile", 2},
      {"a numbered match gets its own numbers", {"photo0.jpg"}, "photo0.jpg", "photo00.jpg", 1},
      {"a final dot stays", {"x."}, "x.", "x0.", 1},
      // A folder holds a name as much as a file does.
      {"a folder holds a name", {"photo.jpg/"}, "photo.jpg", "photo0.jpg", 1},
      {"a blank in the name", {"my photo.jpg"}, "my photo.jpg", "my photo0.jpg", 1},
      // Letter case is the file system's business.
      {"another letter case",
       {"PHOTO.JPG"},
       "photo.jpg",
       kCaseBlind ? "photo0.jpg" : "photo.jpg",
       kCaseBlind ? 1 : 0},
  };
  for (const FreeNameCase& c : cases) {
    // A new folder for each case, so that entries of one case can't take names in the next.
    TempFolder destination;
    for (std::string_view entry : c.taken) {
      if (entry.back() == '/') {
        // The mark is cut off: "photo.jpg/" makes the folder photo.jpg. Reading the last character
        // needs an entry that isn't empty.
        destination.MakeDirectory(entry.substr(0, entry.size() - 1));
      } else {
        destination.WriteFile(entry, "old");
      }
    }
    Prepare(destination, c.found);
    // The candidate is compared only after a search that found a free name; a failure here ends
    // the remaining cases too.
    ASSERT_EQ(FindFreeName(), NameSearch::kFree) << c.name;
    EXPECT_EQ(CandidateName.View(), c.chosen) << c.name;
    // Nothing is put between prefix and name, so the prefix has to end with the separator.
    EXPECT_EQ(CandidatePath.View(), destination.Prefix() + std::string(c.chosen)) << c.name;
    EXPECT_EQ(RenameCounter, c.counter) << c.name;
  }
}

#ifndef _WIN32
TEST(CopyRunTest, ALinkThatLeadsNowhereHoldsItsName) {
  TempFolder destination;
  // The target doesn't exist, so a check that follows the link would report the name as free. The
  // search has to see the link itself.
  std::filesystem::create_symlink("nowhere", destination.Path() / "photo.jpg");
  Prepare(destination, "photo.jpg");
  ASSERT_EQ(FindFreeName(), NameSearch::kFree);
  EXPECT_EQ(CandidatePath.View(), destination.Prefix() + "photo0.jpg");
}
#endif

// The search for a.txt forms a0.txt and a1.txt and leaves the counter at 2. Prepare sets it back
// to 0, so b.txt gets b0.txt.
TEST(CopyRunTest, NumbersStartAgainForEveryMatch) {
  TempFolder destination;
  for (std::string_view name : {"a.txt", "a0.txt", "b.txt"}) destination.WriteFile(name, "old");
  Prepare(destination, "a.txt");
  ASSERT_EQ(FindFreeName(), NameSearch::kFree);
  EXPECT_EQ(CandidatePath.View(), destination.Prefix() + "a1.txt");
  Prepare(destination, "b.txt");
  ASSERT_EQ(FindFreeName(), NameSearch::kFree);
  EXPECT_EQ(CandidatePath.View(), destination.Prefix() + "b0.txt");
}

TEST(CopyRunTest, FindFreeNameRefusesANameWhosePathWouldPassTheLimit) {
  TempFolder destination;
  std::string prefix = destination.Prefix();
  // Keeps the unsigned subtraction below from wrapping round.
  ASSERT_LT(prefix.size(), 200u);
  // A name that fits exactly, once free and once taken: its first numbered name is one too long.
  std::string name = std::string(255 - prefix.size() - 4, 'n') + ".jpg";
  // With a prefix of 20 characters the name has 231 + 4 = 235, which makes a path of 255. Once
  // that name is taken, the added digit makes 256.
  Prepare(destination, name);
  ASSERT_EQ(FindFreeName(), NameSearch::kFree);
  EXPECT_EQ(CandidatePath.Size(), 255u);
  destination.WriteFile(name, "old");
  Prepare(destination, name);
  EXPECT_EQ(FindFreeName(), NameSearch::kTooLong);
  // One character more is too long even before a number is added, and though the name is free.
  Prepare(destination, name + "x");
  EXPECT_EQ(FindFreeName(), NameSearch::kTooLong);
}

// The whole run over real folders, with the copy command of the platform.
class CopyMatchingFilesTest : public testing::Test {
 protected:
  void Run(const std::string& source, const std::string& destination, std::string_view name_mask) {
    SourceDirectory.Assign(source);
    // The separator is a single character with no terminating null, so its view is given the
    // length 1.
    FileMask.Assign({source, std::string_view(&kPathSeparator, 1), name_mask});
    DestinationPath.Assign(destination);
    ASSERT_TRUE(HoldDestination(DestinationPath).exists);
    RenameCounter = 0;
    all_copied_ = CopyMatchingFiles();
  }

  // Source and destination lie under one root, so a single tree shows the copies and also that the
  // sources are unchanged.
  TempFolder root_;
  // Stays false when Run stops at its assertion, so a run that never started can't pass for a
  // complete one.
  bool all_copied_ = false;
};

// folder.jpg fits the mask but is a folder: it is passed over and doesn't count as a failed copy.
TEST_F(CopyMatchingFilesTest, CopiesEachMatchUnderItsFreeName) {
  root_.WriteFile("src/photo.jpg", "new photo");
  root_.WriteFile("src/notes.txt", "notes");
  root_.MakeDirectory("src/folder.jpg");
  root_.WriteFile("dst/photo.jpg", "old photo");
  // Joining an empty last part gives the destination its trailing separator.
  Run((root_.Path() / "src").string(), (root_.Path() / "dst" / "").string(), "*.jpg");
  EXPECT_TRUE(all_copied_);
  const Tree expected = {
      {"src", "<dir>"},
      {"src/photo.jpg", "new photo"},
      {"src/notes.txt", "notes"},
      {"src/folder.jpg", "<dir>"},
      {"dst", "<dir>"},
      {"dst/photo.jpg", "old photo"},
      {"dst/photo0.jpg", "new photo"},
  };
  EXPECT_EQ(root_.Tree(), expected);
}

TEST_F(CopyMatchingFilesTest, CopiesOfThisRunCountAsTaken) {
  root_.WriteFile("src/photo.jpg", "p");
  root_.WriteFile("src/photo0.jpg", "p0");
  root_.WriteFile("dst/photo.jpg", "old");
  Run((root_.Path() / "src").string(), (root_.Path() / "dst" / "").string(), "*.*");
  EXPECT_TRUE(all_copied_);
  // Which copy gets which name depends on the order of the search; both orders are sound.
  const Tree stem_first = {
      {"src", "<dir>"},          {"src/photo.jpg", "p"},   {"src/photo0.jpg", "p0"},
      {"dst", "<dir>"},          {"dst/photo.jpg", "old"}, {"dst/photo0.jpg", "p"},
      {"dst/photo00.jpg", "p0"},
  };
  // Here photo0.jpg is still free and keeps its name, so photo.jpg finds both names taken and
  // becomes photo1.jpg. In the other order photo.jpg takes photo0.jpg first, which pushes
  // photo0.jpg on to photo00.jpg.
  const Tree numbered_first = {
      {"src", "<dir>"},        {"src/photo.jpg", "p"},   {"src/photo0.jpg", "p0"},
      {"dst", "<dir>"},        {"dst/photo.jpg", "old"}, {"dst/photo0.jpg", "p0"},
      {"dst/photo1.jpg", "p"},
  };
  Tree tree = root_.Tree();
  EXPECT_EQ(tree, tree.contains("dst/photo00.jpg") ? stem_first : numbered_first);
}

// The new a0.txt and b0.txt fit the mask as well. The run must not take them for matches, or it
// would go on copying its own copies.
TEST_F(CopyMatchingFilesTest, EndsWhenTheDestinationIsTheSource) {
  root_.WriteFile("src/a.txt", "a");
  root_.WriteFile("src/b.txt", "b");
  Run((root_.Path() / "src").string(), (root_.Path() / "src" / "").string(), "*.*");
  EXPECT_TRUE(all_copied_);
  const Tree expected = {
      {"src", "<dir>"},    {"src/a.txt", "a"},  {"src/b.txt", "b"},
      {"src/a0.txt", "a"}, {"src/b0.txt", "b"},
  };
  EXPECT_EQ(root_.Tree(), expected);
}

// A run without a match counts as complete. The destination is made beforehand because Run asserts
// that it exists.
TEST_F(CopyMatchingFilesTest, NoMatchCopiesNothing) {
  root_.WriteFile("src/a.txt", "a");
  root_.MakeDirectory("dst");
  Run((root_.Path() / "src").string(), (root_.Path() / "dst" / "").string(), "*.jpg");
  EXPECT_TRUE(all_copied_);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(root_.Tree(), (Tree{{"src", "<dir>"}, {"src/a.txt", "a"}, {"dst", "<dir>"}}));
}

TEST_F(CopyMatchingFilesTest, AMatchWhoseSourcePathWouldPassTheLimitIsSkipped) {
  // Typed with a trailing separator, the source path holds one separator more in each copy's
  // path than in the search; a name that fits the search can then be one too long to copy.
  std::string source = (root_.Path() / "src" / "").string();
  // Source and name make 255 together, and the second separator makes 256. As "dst" is as long as
  // "src", the destination path is 255 and fits, so only the source path is too long.
  std::string name = std::string(255 - source.size(), 'n');
  root_.WriteFile("src/" + name, "long");
  root_.WriteFile("src/short", "short");
  root_.MakeDirectory("dst");
  // Neither name has a dot, so "*.*" has to match names without an extension too.
  Run(source, (root_.Path() / "dst" / "").string(), "*.*");
  // The skipped match turns the result false but doesn't end the run: short is still copied.
  EXPECT_FALSE(all_copied_);
  EXPECT_EQ(root_.Tree(), (Tree{{"src", "<dir>"},
                                {"src/" + name, "long"},
                                {"src/short", "short"},
                                {"dst", "<dir>"},
                                {"dst/short", "short"}}));
}

}  // namespace
}  // namespace veltram
