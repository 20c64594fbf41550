#include "copy/file_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace veltram {
namespace {

struct SplitCase {
  std::string_view name;
  std::string_view stem;
  std::string_view extension;
};

TEST(FileNamesTest, SplitFileNameCutsAtTheLastDot) {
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
    stem.Assign("old");
    extension.Assign("old");
    SplitFileName(c.name, stem, extension);
    EXPECT_EQ(stem.View(), c.stem) << c.name;
    EXPECT_EQ(extension.View(), c.extension) << c.name;
  }
}

TEST(FileNamesTest, SplitOfTheLongestNameRejoinsToIt) {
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

}  // namespace
}  // namespace veltram
