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
    EXPECT_EQ(extension.View(), c.cleaned) << "typed: '" << c.typed << "'";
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
    EXPECT_TRUE(BuildFileMask(Native(c.source), c.extension, mask))
        << "source '" << c.source << "', extension '" << c.extension << "'";
    EXPECT_EQ(mask.View(), Native(c.mask))
        << "source '" << c.source << "', extension '" << c.extension << "'";
  }
  // A source that ends in a separator keeps it, so two stand before the name mask.
  Field mask;
  std::string trailing = Native("photos/");
  EXPECT_TRUE(BuildFileMask(trailing, "", mask)) << "a source ending in a separator";
  EXPECT_EQ(mask.View(), Native("photos//*.*")) << "a source ending in a separator";
}

TEST(RunJobTest, BuildFileMaskRefusesAMaskOverTheLimit) {
  Field mask;
  mask.Assign("unchanged");
  std::string source(251, 's');
  EXPECT_TRUE(BuildFileMask(source, "", mask)) << "251 + \"/*.*\" = 255";
  EXPECT_EQ(mask.Size(), 255u) << "251 + \"/*.*\" = 255";
  EXPECT_TRUE(BuildFileMask(source, "j", mask)) << "251 + \"/*.j\" = 255";
  EXPECT_EQ(mask.Size(), 255u) << "251 + \"/*.j\" = 255";
  mask.Assign("unchanged");
  EXPECT_FALSE(BuildFileMask(source, "jp", mask)) << "251 + \"/*.jp\" = 256";
  EXPECT_EQ(mask.View(), "unchanged") << "251 + \"/*.jp\" = 256";
}

struct QuoteCase {
  std::string_view path;
  std::string_view quoted;
};

// A refused path is shown so that a shell would take it back as typed, blanks and quotes and all.
TEST(RunJobTest, QuotedPathShowsEveryBlankAndQuote) {
  const QuoteCase cases[] = {
      {"photos", "'photos'"},
      {"photos ", "'photos '"},
      {" ", "' '"},
      {"", "''"},
      {"it's", "'it'\\''s'"},
      {"''", "''\\'''\\'''"},
      {"~/photos", "'~/photos'"},
      {"C:\\My Photos\\", "'C:\\My Photos\\'"},
      {"a\"b", "'a\"b'"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(QuotedPath(c.path), c.quoted) << "path: [" << c.path << "]";
  }
}

struct ExtensionCase {
  std::string_view typed;
  bool refused;
};

// An extension that holds a separator would make the search list another folder than the source;
// the system's paths take '/' everywhere and '\\' on Windows alone.
TEST(RunJobTest, AnExtensionHoldingAPathSeparatorIsRefused) {
  constexpr std::string_view kRefusal =
      "\nERROR: Extension contains a path separator, aborting...\n";
  const ExtensionCase cases[] = {
      {"jpg", false},
      {"*.jpg", false},
      {"", false},
      {"tar.gz", false},
      {"x/../../other/*", true},
      {"/", true},
      {"jpg/", true},
      {"*./etc", true},
#ifdef _WIN32
      {"x\\..\\..\\other\\*", true},
      {"\\", true},
#else
      {"x\\..\\..\\other\\*", false},
      {"\\", false},
#endif
  };
  for (const ExtensionCase& c : cases) {
    EXPECT_EQ(ExtensionRefusal(c.typed), c.refused ? kRefusal : std::string_view())
        << "typed: '" << c.typed << "'";
  }
}

struct HomeCase {
  std::string typed;
  std::string home;
  std::string taken;
};

// A leading "~" is the home folder as a shell takes it, and nothing else is: the rest of a path,
// a "~" within it and "~name" stay as typed, and so does everything where there is no home.
TEST(RunJobTest, ALeadingTildeIsTheHomeFolder) {
  const std::string home = Native("/home/ann");
  const HomeCase cases[] = {
      {"~", home, home},
      {Native("~/photos"), home, Native("/home/ann/photos")},
      {Native("~/"), home, Native("/home/ann/")},
      {Native("~ann/photos"), home, Native("~ann/photos")},
      {Native("./~"), home, Native("./~")},
      {Native("photos/~"), home, Native("photos/~")},
      {"~~", home, "~~"},
      {"", home, ""},
      {Native("~/photos"), "", Native("~/photos")},
  };
  for (const HomeCase& c : cases) {
    Field path;
    path.Assign(c.typed);
    EXPECT_TRUE(ExpandHomeFolder(path, c.home)) << "typed: '" << c.typed << "'";
    EXPECT_EQ(path.View(), c.taken) << "typed: '" << c.typed << "'";
  }
}

TEST(RunJobTest, AHomeFolderThatWontFitLeavesThePathAsTyped) {
  Field path;
  path.Assign(Native("~/photos"));
  EXPECT_FALSE(ExpandHomeFolder(path, std::string(250, 'h')));
  EXPECT_EQ(path.View(), Native("~/photos"));
}

}  // namespace
}  // namespace veltram
