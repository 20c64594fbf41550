/*
 * Runs MaskSelects over a table of masks and names. A mask has to cover the whole name, ASCII
 * letters match in either case, and "*.*" also takes a name without a dot.
 */
#include "platform/file_mask.h"

#include <gtest/gtest.h>

#include <string>

namespace veltram {
namespace {

struct MatchCase {
  std::string_view mask;
  std::string_view name;
  bool matches;
};

TEST(FileMaskTest, SelectsByTheWholeNameOnEverySystem) {
  // The views in the table must outlive it, so the long names are held here.
  const std::string long_name = std::string(255, 'x') + ".x";
  // With no "b" to find, the five stars of the mask can share out these letters in a great many
  // ways, so a matcher that tried them all would stall here.
  const std::string many_a(200, 'a');
  // A star may stand for nothing ("*.jp*g" takes "a.jpg"), a question mark may not. Commas and
  // blanks are ordinary characters.
  const MatchCase cases[] = {
      {"*.*", "photo.jpg", true},       {"*.*", "photo", true},
      {"*.*", "a.b.c", true},           {"*.jpg", "photo.jpg", true},
      {"*.jpg", "PHOTO.JPG", true},     {"*.JPG", "photo.jpg", true},
      {"*.jpg", "photo.jpeg", false},   {"*.jpg", "photo.jpg.txt", false},
      {"*.jpg", "photojpg", false},     {"*.jpg", "archive.tar.jpg", true},
      {"*.tar.gz", "a.tar.gz", true},   {"*.jp*g", "a.jpeg", true},
      {"*.jp*g", "a.jpg", true},        {"*.j?g", "a.jpg", true},
      {"*.j?g", "a.jg", false},         {"*.jpg,txt", "a.jpg", false},
      {"*.jpg,txt", "a.jpg,txt", true}, {"*. jpg", "a. jpg", true},
      {"*. jpg", "a.jpg", false},       {"*.txt", "-n.txt", true},
      {"*.\xe9", "a.\xe9", true},       {"*.\xe9", "a.\xc9", false},
      {"*.x", long_name, true},         {"*a*a*a*a*b", many_a, false},
      {"*.htm", "page2.html", false},   {"*.htm", "verylongname.htmlx", false},
      {"*.htm", "PAGE~1.HTM", true},    {"*.jpg", "写真.jpg", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MaskSelects(c.mask, c.name), c.matches) << c.mask << " " << c.name;
  }
}

}  // namespace
}  // namespace veltram
