/*
 * Checks with tables how a name is cut into stem and extension, how a number is written in
 * decimal, and where a name stands in the series stem+extension, stem0+extension, stem1+extension
 * and so on. The extension keeps its dot, so stem, digits and extension join into a name with
 * nothing added between them.
 */
#include "copy/file_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace veltram {
namespace {

struct SplitCase {
  std::string_view name;
  std::string_view stem;
  std::string_view extension;
};

TEST(FileNamesTest, SplitFileNameCutsAtTheLastDot) {
  // A name without a dot is all stem, and one whose only dot comes first is all extension. A
  // backslash is an ordinary character and does not cut the name.
  const SplitCase cases[] = {
      {"photo.jpg", "photo", ".jpg"},
      {"archive.tar.gz", "archive.tar", ".gz"},
      {"a.b.c", "a.b", ".c"},
      {"photo", "photo", ""},
      {".profile", "", ".profile"},
      {"x.", "x", "."},
      {"..txt", ".", ".txt"},
      {"my photo.JPG", "my photo", ".JPG"},
      {"", "", ""},
      {"back\\slash.txt", "back\\slash", ".txt"},
  };
  for (const SplitCase& c : cases) {
    Field stem;
    Field extension;
    // The old content proves that both fields are set on each call: for "photo" the extension must
    // become empty and not stay "old".
    stem.Assign("old");
    extension.Assign("old");
    SplitFileName(c.name, stem, extension);
    EXPECT_EQ(stem.View(), c.stem) << c.name;
    EXPECT_EQ(extension.View(), c.extension) << c.name;
  }
}

TEST(FileNamesTest, SplitOfTheLongestNameRejoinsToIt) {
  // 250 + 5 = 255 bytes, the longest text that a Field takes.
  std::string name = std::string(250, 's') + ".jpeg";
  Field stem;
  Field extension;
  SplitFileName(name, stem, extension);
  EXPECT_EQ(std::string(stem.View()) + std::string(extension.View()), name);
}

struct DecimalCase {
  std::int32_t number;
  std::string_view text;
};

TEST(FileNamesTest, FormatDecimalWritesPlainDecimalDigits) {
  // The smallest number has no positive counterpart in 32 bits, so code that negated it before
  // writing its digits would overflow.
  const DecimalCase cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {1234567, "1234567"},
      {-1, "-1"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const DecimalCase& c : cases) {
    Field text;
    FormatDecimal(c.number, text);
    EXPECT_EQ(text.View(), c.text);
  }
}

// Whether the system matches names that differ only in letter case, as Windows does.
#ifdef _WIN32
constexpr bool kCaseBlind = true;
#else
// Here "PHOTO1.JPG" does not belong to the series of "photo" and ".jpg", so the table's last row
// expects no place instead of 2.
constexpr bool kCaseBlind = false;
#endif

struct PlaceCase {
  std::string_view name;
  std::string_view stem;
  std::string_view extension;
  // The plain name has place 0 and number n has place n + 1, so "photo10.jpg" stands at 11. It is
  // empty for a name outside the series.
  std::optional<std::int64_t> place;
};

TEST(FileNamesTest, PlaceAmongNumberedNamesKnowsOnlyTheNamesTheSearchGives) {
  const PlaceCase cases[] = {
      {"photo.jpg", "photo", ".jpg", 0},
      {"photo0.jpg", "photo", ".jpg", 1},
      {"photo1.jpg", "photo", ".jpg", 2},
      {"photo10.jpg", "photo", ".jpg", 11},
      {"photo2147483646.jpg", "photo", ".jpg", 2147483647},
      // The search gives up before the largest number, and no number is larger.
      {"photo2147483647.jpg", "photo", ".jpg", std::nullopt},
      {"photo99999999999.jpg", "photo", ".jpg", std::nullopt},
      // Leading zeros, signs, blanks and letters make no number.
      {"photo01.jpg", "photo", ".jpg", std::nullopt},
      {"photo00.jpg", "photo", ".jpg", std::nullopt},
      {"photo-1.jpg", "photo", ".jpg", std::nullopt},
      {"photo+1.jpg", "photo", ".jpg", std::nullopt},
      {"photo 1.jpg", "photo", ".jpg", std::nullopt},
      {"photo1a.jpg", "photo", ".jpg", std::nullopt},
      {"photox.jpg", "photo", ".jpg", std::nullopt},
      // Another stem or extension.
      {"photo.jpeg", "photo", ".jpg", std::nullopt},
      {"xphoto.jpg", "photo", ".jpg", std::nullopt},
      {"phot.jpg", "photo", ".jpg", std::nullopt},
      {"photo1.jpg.jpg", "photo", ".jpg", std::nullopt},
      // A numbered match's own numbers follow its whole stem.
      {"photo12.jpg", "photo1", ".jpg", 3},
      {"photo1.jpg", "photo1", ".jpg", 0},
      // No extension, an empty stem, a final dot.
      {"notes7", "notes", "", 8},
      {"0.profile", "", ".profile", 1},
      {".profile", "", ".profile", 0},
      {"x3.", "x", ".", 4},
      // Letter case as the system matches names.
      {"PHOTO1.JPG", "photo", ".jpg", kCaseBlind ? std::optional<std::int64_t>(2) : std::nullopt},
  };
  for (const PlaceCase& c : cases) {
    // An empty result and place 0 are different answers, which comparing the optionals keeps
    // apart.
    EXPECT_EQ(PlaceAmongNumberedNames(c.name, c.stem, c.extension), c.place)
        << c.name << " of " << c.stem << "+" << c.extension;
  }
}

}  // namespace
}  // namespace veltram
