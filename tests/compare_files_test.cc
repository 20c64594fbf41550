// The comparison of a match with a file already there in the destination held, over real files
// on every system.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "tests/harness/temp_folder.h"
#include "tests/harness/test_paths.h"

namespace veltram {
namespace {

using test::PathIn;
using test::TempFolder;

// The size of the blocks that the comparison reads, as its bytes are laid out here.
constexpr std::size_t kBlock = 64 * 1024;

std::string Bytes(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
  return bytes;
}

std::string WithByteChanged(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] + 1);
  return bytes;
}

struct CompareCase {
  std::string_view what;
  std::optional<std::string> match;  // The match's bytes; none for a match that is gone.
  std::optional<std::string> taken;  // The bytes there; none for a folder there.
  Sameness sameness;
};

TEST(CompareWithTakenTest, TellsTheSameBytesFromOthers) {
  const std::string two_blocks = Bytes(2 * kBlock);
  const std::string more = Bytes(2 * kBlock + 5);
  const CompareCase cases[] = {
      {"the same bytes", "photo", "photo", Sameness::kSame},
      {"two empty files", "", "", Sameness::kSame},
      {"exactly two blocks", two_blocks, two_blocks, Sameness::kSame},
      {"a part of a third block", more, more, Sameness::kSame},
      {"another size", "photo", "photos", Sameness::kDifferent},
      {"the first byte apart", "photo", "Photo", Sameness::kDifferent},
      {"the last byte of a block apart", two_blocks, WithByteChanged(two_blocks, kBlock - 1),
       Sameness::kDifferent},
      {"the last byte apart", more, WithByteChanged(more, more.size() - 1), Sameness::kDifferent},
      {"a folder there", "photo", std::nullopt, Sameness::kNotRegularFile},
  };
  for (const CompareCase& c : cases) {
    TempFolder folder;
    folder.WriteFile("src/photo.jpg", *c.match);
    if (c.taken) {
      folder.WriteFile("dst/photo.jpg", *c.taken);
    } else {
      folder.MakeDirectory("dst/photo.jpg");
    }
    ASSERT_TRUE(HoldDestination(PathIn(folder, test::Native("dst/"))).exists);
    Comparison compared =
        CompareWithTaken(PathIn(folder, test::Native("src/photo.jpg")), "photo.jpg");
    EXPECT_EQ(compared.sameness, c.sameness) << c.what;
  }
}

// A file that can't be read is a comparison that failed, naming which of the two it was.
TEST(CompareWithTakenTest, AFileThatIsGoneIsAFailureOfItsSide) {
  TempFolder folder;
  folder.WriteFile("src/photo.jpg", "photo");
  folder.WriteFile("dst/photo.jpg", "photo");
  ASSERT_TRUE(HoldDestination(PathIn(folder, test::Native("dst/"))).exists);
  Field match = PathIn(folder, test::Native("src/photo.jpg"));
  Field gone = PathIn(folder, test::Native("src/gone.jpg"));

  Comparison compared = CompareWithTaken(match, "gone.jpg");
  EXPECT_EQ(compared.sameness, Sameness::kFailed);
  EXPECT_EQ(compared.failure.step, CopyStep::kCompareTaken);
  EXPECT_EQ(compared.failure.check, CopyCheck::kSystemError);
  EXPECT_NE(compared.failure.error, 0u);

  compared = CompareWithTaken(gone, "photo.jpg");
  EXPECT_EQ(compared.sameness, Sameness::kFailed);
  EXPECT_EQ(compared.failure.step, CopyStep::kCompareMatch);
  EXPECT_NE(compared.failure.error, 0u);
}

#ifndef _WIN32
// A link there is never followed, not even to the match itself, and a pipe there never makes
// the comparison wait for a writer.
TEST(CompareWithTakenTest, NeverFollowsALinkNorWaitsAtAPipeThere) {
  TempFolder folder;
  folder.WriteFile("src/photo.jpg", "");
  folder.MakeDirectory("dst");
  std::filesystem::create_symlink("../src/photo.jpg", folder.Path() / "dst/link.jpg");
  std::filesystem::create_symlink("nowhere", folder.Path() / "dst/dangling.jpg");
  ASSERT_EQ(mkfifo((folder.Path() / "dst/pipe.jpg").c_str(), 0600), 0);
  ASSERT_TRUE(HoldDestination(PathIn(folder, "dst/")).exists);
  Field match = PathIn(folder, "src/photo.jpg");
  for (std::string_view name : {"link.jpg", "dangling.jpg", "pipe.jpg"}) {
    EXPECT_EQ(CompareWithTaken(match, name).sameness, Sameness::kNotRegularFile) << name;
  }
}

// The entry compared is the one in the folder held, whatever its path leads to by now: after
// the folder is moved and another put in its place, the comparison still reads the one held,
// and a name that would lead out of it is refused, never followed.
TEST(CompareWithTakenTest, ReadsTheTakenEntryOnlyInTheFolderHeld) {
  struct Case {
    std::string_view what;
    std::optional<std::string> held;      // What the folder held holds under the name.
    std::optional<std::string> in_place;  // What the folder now at its path holds there.
    Sameness sameness;
  };
  const Case cases[] = {
      {"the same bytes only in the folder held", "photo", "other", Sameness::kSame},
      {"other bytes in the folder held", "other", "photo", Sameness::kDifferent},
      {"the name free in the folder held", std::nullopt, "photo", Sameness::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.WriteFile("src/photo.jpg", "photo");
    folder.MakeDirectory("dst");
    if (c.held) folder.WriteFile("dst/photo.jpg", *c.held);
    ASSERT_TRUE(HoldDestination(PathIn(folder, "dst/")).exists);
    std::filesystem::rename(folder.Path() / "dst", folder.Path() / "held");
    folder.MakeDirectory("dst");
    if (c.in_place) folder.WriteFile("dst/photo.jpg", *c.in_place);
    EXPECT_EQ(CompareWithTaken(PathIn(folder, "src/photo.jpg"), "photo.jpg").sameness, c.sameness);
  }
  TempFolder folder;
  folder.WriteFile("src/photo.jpg", "photo");
  folder.MakeDirectory("dst");
  ASSERT_TRUE(HoldDestination(PathIn(folder, "dst/")).exists);
  for (std::string_view name : {"../src/photo.jpg", "..", "."}) {
    Comparison compared = CompareWithTaken(PathIn(folder, "src/photo.jpg"), name);
    EXPECT_EQ(compared.sameness, Sameness::kFailed) << name;
    EXPECT_EQ(compared.failure.step, CopyStep::kCompareTaken) << name;
  }
}
#endif

}  // namespace
}  // namespace veltram
