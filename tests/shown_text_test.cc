#include "text/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace veltram {
namespace {

struct ShownCase {
  std::string_view text;
  std::string_view shown;
};

TEST(ShownTextTest, ShowsEachControlCharacterAsOneQuestionMark) {
  using namespace std::string_view_literals;
  const ShownCase cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"", ""},
      // Escape sequences lose their escape, so the terminal shows them instead of obeying them.
      {"\x1b]0;PWNED\atitle.txt", "?]0;PWNED?title.txt"},
      {"\x1b[2Jclear.txt", "?[2Jclear.txt"},
      {"new\nline.txt", "new?line.txt"},
      {"cr\rret.txt", "cr?ret.txt"},
      {"tab\t.txt", "tab?.txt"},
      {"\x01\x1f", "??"},
      {"nul\0.txt"sv, "nul?.txt"},
      {"del\x7f.txt", "del?.txt"},
      // C1 in UTF-8: two bytes, one character, one '?'.
      {"csi\u009b31m.txt", "csi?31m.txt"},
      {"\xc2\x80\xc2\x9f", "??"},
      // Valid characters around the C1 range stay: U+00A0, U+00E9, U+20AC, and one beyond it.
      {"nb\xc2\xa0sp", "nb\xc2\xa0sp"},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"\xe2\x82\xac", "\xe2\x82\xac"},
      // Bytes that are not UTF-8 are no control characters in it and stay as they are.
      {"\x9b\xc2", "\x9b\xc2"},
      {"\xc2", "\xc2"},
      // What stays never makes a C1 character with what follows it.
      {"\xc2\xc2\x9b", "\xc2?"},
      {"\xc2\x1b\x9b", "\xc2?\x9b"},
      {"~ !%s", "~ !%s"},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(ShownOnTerminal(c.text), c.shown) << c.text;
  }
}

}  // namespace
}  // namespace veltram
