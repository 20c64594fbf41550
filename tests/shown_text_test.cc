#include "text/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace veltram {
namespace {

using namespace std::string_view_literals;

struct ShownCase {
  std::string_view text;
  std::string_view shown;
};

TEST(ShownTextTest, ShowsEachControlCharacterAsOneQuestionMark) {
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
      {"emoji\xf0\x9f\x98\x80", "emoji\xf0\x9f\x98\x80"},
      {"~ !%s", "~ !%s"},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(ShownOnTerminal(c.text), c.shown) << c.text;
  }
}

// A name can be shown backwards from a point on: "photo<U+202E>gpj.exe" would read as a .jpg.
TEST(ShownTextTest, ShowsEachBidirectionalControlAsOneQuestionMark) {
  const ShownCase cases[] = {
      {"photo\u202egpj.exe", "photo?gpj.exe"},
      {"\u202a\u202b\u202c\u202d", "????"},
      {"\u2066\u2067\u2068\u2069", "????"},
      // The characters next to them stay: a paragraph separator, a narrow no-break space and
      // the deprecated format characters after the isolates.
      {"\u2029\u202f\u2065\u206a", "\u2029\u202f\u2065\u206a"},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(ShownOnTerminal(c.text), c.shown) << c.text;
  }
}

// Bytes that make no UTF-8 character: those that a terminal reading single bytes takes for C1
// (0x9B is its CSI) become '?', and every other one stays, as a name in Latin-1 has them.
TEST(ShownTextTest, ShowsALoneC1ByteAsAQuestionMarkAndKeepsOtherStrayBytes) {
  const ShownCase cases[] = {
      {"\x9b"
       "2Jclear.txt",
       "?2Jclear.txt"},
      {"\x80\x9f", "??"},
      {"caf\xe9.txt", "caf\xe9.txt"},
      {"\xa0\xbf\xff\xfe", "\xa0\xbf\xff\xfe"},
      // A character cut off, or one that is not UTF-8 at all.
      {"\xc2", "\xc2"},
      {"\x9b\xc2", "?\xc2"},
      {"\xe2\x80", "\xe2?"},
      {"\xf0\x9f\x98", "\xf0??"},
      {"\xf5\x80\x80\x80", "\xf5???"},
      // Overlong forms of ESC and CSI, a surrogate, a code point past U+10FFFF.
      {"\xc0\x9b", "\xc0?"},
      {"\xe0\x82\x9b", "\xe0??"},
      {"\xed\xa0\x80", "\xed\xa0?"},
      {"\xf4\x90\x80\x80", "\xf4???"},
      // What stays never makes a control character with what follows it.
      {"\xc2\xc2\x9b", "\xc2?"},
      {"\xc2\x1b\x9b", "\xc2??"},
      {"\xe2\xe2\x80\xae", "\xe2?"},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(ShownOnTerminal(c.text), c.shown) << c.text;
  }
}

// A line shows several texts side by side, each shown on its own: the end of one and the start
// of the next never make a character that steers the terminal.
TEST(ShownTextTest, NoTwoShownTextsMakeAControlCharacterTogether) {
  const std::string_view controls[] = {"\u0080", "\u009b", "\u009f", "\u202a",
                                       "\u202e", "\u2066", "\u2069"};
  for (std::string_view control : controls) {
    for (std::size_t cut = 1; cut < control.size(); ++cut) {
      std::string joined =
          ShownOnTerminal(control.substr(0, cut)) + ShownOnTerminal(control.substr(cut));
      EXPECT_EQ(joined.find(control), std::string::npos) << control << " cut at " << cut;
      EXPECT_EQ(joined.find_first_of("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d"
                                     "\x8e\x8f\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b"
                                     "\x9c\x9d\x9e\x9f"),
                std::string::npos)
          << control << " cut at " << cut;
    }
  }
}

// A code page of one byte a character whose bytes 0x80 to 0x9F are letters, as 1252's are (0x80
// the euro sign, 0x99 the trade mark sign), and 0x81 is C1.
Character WesternCharacter(std::string_view text) {
  switch (static_cast<unsigned char>(text[0])) {
    case 0x80:
      return {1, 0x20ac};
    case 0x81:
      return {1, 0x81};
    case 0x99:
      return {1, 0x2122};
    case 0x9b:
      return {1, 0x203a};
    default:
      return {1, static_cast<unsigned char>(text[0])};
  }
}

TEST(ShownTextTest, ReadsTheBytesAsTheTerminalsCodePageDoes) {
  const ShownCase cases[] = {
      // "Â€x.txt" and "Â™.txt": letters there, though their bytes would be C1 in UTF-8.
      {"\xc2\x80x.txt", "\xc2\x80x.txt"},
      {"\xc2\x99.txt", "\xc2\x99.txt"},
      {"\x9b"
       "2J",
       "\x9b"
       "2J"},
      // Only what is a control character in the code page becomes '?'.
      {"\x81.txt", "?.txt"},
      {"\x1b[2J", "?[2J"},
      {"caf\xe9", "caf\xe9"},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(ShownOnTerminal(c.text, WesternCharacter), c.shown) << c.text;
  }
}

}  // namespace
}  // namespace veltram
