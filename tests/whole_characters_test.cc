#include "platform/win32/whole_characters.h"

#include <gtest/gtest.h>

#include <string>

namespace veltram {
namespace {

struct PrefixCase {
  std::string_view bytes;
  std::size_t whole;
};

TEST(WholeCharactersTest, Utf8HoldsBackOnlyASequenceCutShort) {
  const PrefixCase cases[] = {
      {"", 0},
      {"caf\xc3\xa9", 5},
      {"caf\xc3", 3},
      {"\xe5\x86\x99", 3},
      {"\xe5\x86", 0},
      {"a\xe5", 1},
      {"\xf0\x9f\x98\x80", 4},
      {"\xf0\x9f\x98", 0},
      {"x\xf0\x9f", 1},
      {"x\xf0", 1},
      // Bytes that no sequence could complete pass on, to be shown as what they are.
      {"abc\x80", 4},
      {"\x80\x80\x80\x80", 4},
      {"\xff", 1},
      {"\xc0", 1},
      {"\xc3\xa9\xa9", 3},
  };
  for (const PrefixCase& c : cases) {
    EXPECT_EQ(WholeUtf8Prefix(c.bytes), c.whole) << testing::PrintToString(std::string(c.bytes));
  }
}

// Shift JIS: 0x81 to 0x9F and 0xE0 to 0xFC lead; a second byte may be any of them, or '\'.
LeadBytes ShiftJisLeadBytes() {
  LeadBytes lead{};
  for (int b = 0x81; b <= 0x9f; ++b) lead[b] = true;
  for (int b = 0xe0; b <= 0xfc; ++b) lead[b] = true;
  return lead;
}

TEST(WholeCharactersTest, DoubleBytesAreWalkedFromTheStart) {
  const LeadBytes lead = ShiftJisLeadBytes();
  const PrefixCase cases[] = {
      {"", 0},
      {"abc", 3},
      {"\x95\x5c", 2},          // A character whose second byte is a backslash.
      {"a\x95", 1},             // Its lead byte alone.
      {"\x88\x9f", 2},          // A second byte that could also lead.
      {"\x88\x9f\x88", 2},      // ... then a lead byte cut off.
      {"\x88\x9f\x88\x9f", 4},  // ... and whole.
  };
  for (const PrefixCase& c : cases) {
    EXPECT_EQ(WholeDoubleBytePrefix(c.bytes, lead), c.whole)
        << testing::PrintToString(std::string(c.bytes));
  }
}

// 表 is 0x95 0x5C: its second byte is a backslash, and still no separator.
TEST(WholeCharactersTest, APathIsSplitAtItsLastSeparatorCharacter) {
  const LeadBytes lead = ShiftJisLeadBytes();
  const PrefixCase cases[] = {
      {"", 0},
      {"name", 0},
      {"dst\\a.txt", 4},
      {"dst/a.txt", 4},
      {"dst\\", 4},
      {"dst\x95\x5c", 0},            // dst表
      {"dst\x95\x5c\\", 6},          // dst表 and a separator.
      {"dst\x95\x5c\\\x95\x5c", 6},  // dst表\表
      {"a\\\x88\x9f\x95\x5c", 2},    // A second byte that could also lead, then 表.
      {"C:\\", 3},
      {"dst\\\x95", 4},  // A lead byte cut off at the end.
  };
  for (const PrefixCase& c : cases) {
    EXPECT_EQ(LastPartStart(c.bytes, lead), c.whole)
        << testing::PrintToString(std::string(c.bytes));
  }
  // In a code page of one byte, or in UTF-8, every backslash is one.
  EXPECT_EQ(LastPartStart("dst\x95\x5c", LeadBytes{}), 5u);
}

TEST(WholeCharactersTest, Utf16HoldsBackALastHighSurrogate) {
  struct UnitsCase {
    std::u16string units;
    std::size_t whole;
  };
  const UnitsCase cases[] = {
      {u"", 0},       {u"caf\u00e9", 4}, {u"emoji\U0001F600", 7}, {u"emoji\xD83D", 5},
      {u"\xD83D", 0}, {u"\xDE00", 1},  // A lone low half waits for nothing.
  };
  for (const UnitsCase& c : cases) {
    EXPECT_EQ(WholeUtf16Prefix(std::u16string_view(c.units)), c.whole) << c.units.size();
  }
}

}  // namespace
}  // namespace veltram
