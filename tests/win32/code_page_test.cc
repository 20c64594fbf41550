#include "platform/win32/code_page.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace veltram {
namespace {

constexpr unsigned kWestern = 1252;
constexpr unsigned kJapanese = 932;

// The lead bytes of code page 932.
LeadBytes JapaneseLeadBytes() {
  LeadBytes lead{};
  for (unsigned b = 0x81; b <= 0x9f; ++b) lead[b] = true;
  for (unsigned b = 0xe0; b <= 0xfc; ++b) lead[b] = true;
  return lead;
}

struct WideCase {
  unsigned code_page;
  std::wstring wide;
  std::string bytes;  // Exactly, or as near as the code page can.
  bool exact;
};

TEST(CodePageTest, NamesTurnIntoTheCodePageExactlyOrAreRefused) {
  const WideCase cases[] = {
      {CP_UTF8, L"photo.jpg", "photo.jpg", true},
      {CP_UTF8, L"caf\u00e9.jpg", "caf\xc3\xa9.jpg", true},
      {CP_UTF8, L"\u5199\u771f.jpg", "\xe5\x86\x99\xe7\x9c\x9f.jpg", true},
      {CP_UTF8, L"emoji\U0001F600.jpg", "emoji\xf0\x9f\x98\x80.jpg", true},
      {CP_UTF8, L"\uff41.txt", "\xef\xbd\x81.txt", true},
      // Half of a pair is no character: shown as U+FFFD, never used.
      {CP_UTF8, L"a\xd83d.txt", "a\xef\xbf\xbd.txt", false},
      {CP_UTF8, L"", "", true},
      {kWestern, L"caf\u00e9.jpg", "caf\xe9.jpg", true},
      {kWestern, L"\u00c4rger\u20ac.jpg", "\xc4rger\x80.jpg", true},
      {kWestern, L"\u5199\u771f.jpg", "??.jpg", false},
      // Letters that the system would otherwise fit onto a look-alike: "a.txt" and "a".
      {kWestern, L"\uff41.txt", "?.txt", false},
      {kWestern, L"\u0101", "?", false},
      {kWestern, L"a\xd83d.txt", "a?.txt", false},
  };
  for (const WideCase& c : cases) {
    std::string bytes = "unchanged";
    EXPECT_EQ(WideToCodePage(c.code_page, c.wide, bytes), c.exact) << c.code_page << " " << c.bytes;
    EXPECT_EQ(bytes, c.bytes) << c.code_page;
  }
}

TEST(CodePageTest, BytesTurnIntoUtf16ExactlyOrAreRefused) {
  const WideCase cases[] = {
      {CP_UTF8, L"caf\u00e9", "caf\xc3\xa9", true},
      {CP_UTF8, L"emoji\U0001F600", "emoji\xf0\x9f\x98\x80", true},
      // A name in the legacy code page read as UTF-8: the bytes name no character.
      {CP_UTF8, L"caf\ufffd", "caf\xe9", false},
      {CP_UTF8, L"\ufffd", "\xc3", false},
      {kWestern, L"caf\u00e9", "caf\xe9", true},
      {kWestern, L"", "", true},
  };
  for (const WideCase& c : cases) {
    std::wstring wide = L"unchanged";
    EXPECT_EQ(CodePageToWide(c.code_page, c.bytes, wide), c.exact) << c.code_page << " " << c.bytes;
    EXPECT_EQ(wide, c.wide) << c.code_page << " " << c.bytes;
  }
}

TEST(CodePageTest, ACharacterTheCodePageLacksBecomesANulByte) {
  const WideCase cases[] = {
      {kWestern, L"Fotos caf\u00e9", "Fotos caf\xe9", true},
      {kWestern, L"Ziel\u00f6rdner \u5199\u771f", std::string("Ziel\xf6rdner \0\0", 13), false},
      {kWestern, L"\uff41", std::string("\0", 1), false},
      {kWestern, L"x\U0001F600y", std::string("x\0y", 3), false},
      {CP_UTF8, L"Ziel\u00f6rdner \u5199\u771f", "Ziel\xc3\xb6rdner \xe5\x86\x99\xe7\x9c\x9f",
       true},
      {CP_UTF8, L"x\xd83dy", std::string("x\0y", 3), false},
  };
  for (const WideCase& c : cases) {
    std::string bytes = "kept:";
    EXPECT_EQ(AppendExactly(c.code_page, c.wide, bytes), c.exact) << c.code_page;
    EXPECT_EQ(bytes, "kept:" + c.bytes) << c.code_page;
  }
}

struct ShownCase {
  CharacterReader read;
  std::string text;
  std::string shown;
};

Character WesternCharacter(std::string_view text) {
  return FirstCodePageCharacter(kWestern, LeadBytes{}, text);
}

Character JapaneseCharacter(std::string_view text) {
  static const LeadBytes lead = JapaneseLeadBytes();
  return FirstCodePageCharacter(kJapanese, lead, text);
}

Character Utf8Character(std::string_view text) {
  return FirstCodePageCharacter(CP_UTF8, LeadBytes{}, text);
}

// The console shows what the code page makes of the bytes: in 1252, 0x80 to 0x9F are letters
// and signs but for the few that it leaves to C1.
TEST(CodePageTest, ANameShowsWithoutControlCharactersAsItsCodePageReadsIt) {
  const ShownCase cases[] = {
      {WesternCharacter, "\xc2\x80x.txt", "\xc2\x80x.txt"},
      {WesternCharacter, "\xc2\x99.txt", "\xc2\x99.txt"},
      {WesternCharacter,
       "\x9b"
       "2J \x84\x85\x93",
       "\x9b"
       "2J \x84\x85\x93"},
      {WesternCharacter, "\x1b[2J\x7f", "?[2J?"},
      {WesternCharacter, "\x81\x8d\x8f\x90\x9d", "?????"},
      // In 932 a character of two bytes may end in a backslash or start at 0x81 to 0x9F.
      {JapaneseCharacter, "\x95\x5c.txt", "\x95\x5c.txt"},
      {JapaneseCharacter, "\x81\x40\x9f\xfc", "\x81\x40\x9f\xfc"},
      {JapaneseCharacter, "\xb1\xb2", "\xb1\xb2"},
      // A lead byte without its second one is no character.
      {JapaneseCharacter, "a\x81", "a?"},
      {JapaneseCharacter, "\x95\x1b[2J", "??[2J"},
      {Utf8Character, "\xc2\x80x.txt", "?x.txt"},
      {Utf8Character, "photo\xe2\x80\xaegpj.exe", "photo?gpj.exe"},
      {Utf8Character, "caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(ShownOnTerminal(c.text, c.read), c.shown) << c.text;
  }
}

}  // namespace
}  // namespace veltram
