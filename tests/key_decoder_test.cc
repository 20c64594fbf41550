#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltram {
namespace {

// In the input, '|' stands for a pause long enough to end a begun sequence.
std::vector<int> Decode(std::string_view input) {
  KeyDecoder decoder;
  std::vector<int> codes;
  for (char byte : input) {
    if (byte == '|') {
      decoder.Timeout();
    } else {
      decoder.Feed(static_cast<unsigned char>(byte));
    }
    for (int code = decoder.Take(); code >= 0; code = decoder.Take()) codes.push_back(code);
  }
  return codes;
}

struct KeyCase {
  std::string_view bytes;
  std::vector<int> codes;
};

TEST(KeyDecoderTest, GivesTheCodesOfAPcKeyboard) {
  const KeyCase cases[] = {
      {"a", {'a'}},
      {"A", {'A'}},
      {"\r", {13}},
      {"\n", {10}},
      {"\x03", {3}},
      // A NUL byte has no character to give: Ctrl+@ comes as a PC keyboard gives it.
      {std::string_view("\0", 1), {0, 3}},
      {std::string_view("\x1b\0", 2), {}},
      {"\x1a", {26}},
      {"\x7f", {8}},
      {"\xe9", {0xe9}},
      {"\x1b|", {27}},
      {"\x1b\x1b|", {27, 27}},
      {"\x1b[A", {0, 72}},
      {"\x1b[B", {0, 80}},
      {"\x1b[C", {0, 77}},
      {"\x1b[D", {0, 75}},
      {"\x1bOA", {0, 72}},
      {"\x1b[H", {0, 71}},
      {"\x1b[F", {0, 79}},
      {"\x1b[2~", {0, 82}},
      {"\x1b[3~", {0, 83}},
      {"\x1b[5~", {0, 73}},
      {"\x1b[6~", {0, 81}},
      {"\x1bOP", {0, 59}},
      {"\x1bOS", {0, 62}},
      {"\x1b[11~", {0, 59}},
      {"\x1b[15~", {0, 63}},
      {"\x1b[21~", {0, 68}},
      {"\x1b[24~", {0, 134}},
      {"\x1b[[A", {0, 59}},
      {"\x1b[[E", {0, 63}},
      {"\x1b"
       "a",
       {0, 30}},
      {"\x1b"
       "A",
       {0, 30}},
      {"\x1b"
       "q",
       {0, 16}},
      {"\x1b"
       "]",
       {0, 27}},
      {"\x1b"
       "1",
       {0, 120}},
      {"\x1b[|", {0, 26}},
      {"\x1bO|", {0, 24}},
      // Sequences that no key of a PC keyboard matches are passed over whole.
      {"\x1b[1;5A", {}},
      {"\x1b[99~", {}},
      {"\x1b[1;5Ax", {'x'}},
      {"\x1b"
       "!",
       {}},
      {"\x1b[123456789012345x", {'x'}},
      // Keys one after the other.
      {"x\x1b[Ay\r", {'x', 0, 72, 'y', 13}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.codes) << std::string(c.bytes.substr(1));
  }
}

TEST(KeyDecoderTest, AnEscWaitsForTheRestOfItsSequence) {
  KeyDecoder decoder;
  decoder.Feed(27);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(decoder.Take(), -1);
  decoder.Feed('[');
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed('A');
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(decoder.Take(), 0);
  EXPECT_EQ(decoder.Take(), 72);
  EXPECT_EQ(decoder.Take(), -1);
}

}  // namespace
}  // namespace veltram
