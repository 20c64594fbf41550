#include "dialogue/run_job.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/harness/test_paths.h"

namespace veltram {
namespace {

using test::Native;

struct CleanCase {
  std::string_view typed;
  std::string_view cleaned;
};

TEST(RunJobTest, CleanExtensionDropsLeadingStarsCommasAndDots) {
  const CleanCase cases[] = {
      {"jpg", "jpg"},
      {"*.jpg", "jpg"},
      {".jpg", "jpg"},
      {",jpg", "jpg"},
      {"..jpg", "jpg"},
      {"*,.*.jpg", "jpg"},
      {"*", ""},
      {".*", ""},
      {"*.*", ""},
      {"", ""},
      {"jpg,txt", "jpg,txt"},
      {"JPG", "JPG"},
      {"jp*g", "jp*g"},
      {" jpg", " jpg"},
      {"*. jpg", " jpg"},
      {"j.p.g", "j.p.g"},
  };
  for (const CleanCase& c : cases) {
    Field extension;
    extension.Assign(c.typed);
    CleanExtension(extension);
    EXPECT_EQ(extension.View(), c.cleaned) << c.typed;
  }
}

// The paths are written with '/', each one turned into the platform's separator.
struct MaskCase {
  std::string_view source;
  std::string_view extension;
  std::string_view mask;
};

TEST(RunJobTest, BuildFileMaskAppendsOneSeparatorAndTheNameMask) {
  const MaskCase cases[] = {
      {"photos", "", "photos/*.*"},
      {"photos", "jpg", "photos/*.jpg"},
      {"photos", " jpg", "photos/*. jpg"},
      {"photos", "jpg,txt", "photos/*.jpg,txt"},
      {"C:", "", "C:/*.*"},
  };
  for (const MaskCase& c : cases) {
    Field mask;
    EXPECT_TRUE(BuildFileMask(Native(c.source), c.extension, mask));
    EXPECT_EQ(mask.View(), Native(c.mask));
  }
  // A source that ends in a separator keeps it, so two stand before the name mask.
  Field mask;
  std::string trailing = Native("photos/");
  EXPECT_TRUE(BuildFileMask(trailing, "", mask));
  EXPECT_EQ(mask.View(), Native("photos//*.*"));
}

TEST(RunJobTest, BuildFileMaskRefusesAMaskOverTheLimit) {
  Field mask;
  mask.Assign("unchanged");
  std::string source(251, 's');
  EXPECT_TRUE(BuildFileMask(source, "", mask));  // 251 + "/*.*" = 255.
  EXPECT_EQ(mask.Size(), 255u);
  EXPECT_TRUE(BuildFileMask(source, "j", mask));  // 251 + "/*." + 1 = 255.
  EXPECT_EQ(mask.Size(), 255u);
  mask.Assign("unchanged");
  EXPECT_FALSE(BuildFileMask(source, "jp", mask));
  EXPECT_EQ(mask.View(), "unchanged");
}

}  // namespace
}  // namespace veltram
