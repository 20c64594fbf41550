#include "platform/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace veltram {
namespace {

using namespace std::string_view_literals;

// The input that the reader under test reads, handed out at most `Chunk` bytes a call, as a pipe
// or a terminal may.
std::string Input;
std::size_t Offset = 0;
std::size_t Chunk = 512;
int Calls = 0;

long ReadInput(char* buffer, std::size_t size) {
  ++Calls;
  std::size_t count = std::min({size, Chunk, Input.size() - Offset});
  std::memcpy(buffer, Input.data() + Offset, count);
  Offset += count;
  return static_cast<long>(count);
}

void Feed(std::string_view input, std::size_t chunk) {
  Input = std::string(input);
  Offset = 0;
  Chunk = chunk;
  Calls = 0;
}

struct Step {
  LineResult result;
  std::string_view field;  // What the field holds afterwards.
};

struct ReaderCase {
  std::string_view input;
  std::vector<Step> steps;
};

const std::string kLong255(255, 'l');
const std::string kLong256(256, 'l');
const std::string kLong300 = std::string(300, 'l') + "\nnext\n";

TEST(LineReaderTest, CutsTheInputIntoLines) {
  const std::string line255 = kLong255 + "\n";
  const std::string line256 = kLong256 + "\nnext\n";
  const ReaderCase cases[] = {
      {"src\ndst\njpg\n",
       {{LineResult::kLine, "src"},
        {LineResult::kLine, "dst"},
        {LineResult::kLine, "jpg"},
        {LineResult::kEnd, "jpg"}}},
      // Carriage returns are dropped wherever they stand.
      {"a\r\nb\rc\r\n", {{LineResult::kLine, "a"}, {LineResult::kLine, "bc"}}},
      // A last line without a line end counts; then the input has ended.
      {"last", {{LineResult::kLine, "last"}, {LineResult::kEnd, "last"}}},
      {"", {{LineResult::kEnd, "old"}, {LineResult::kEnd, "old"}}},
      {"\n\n", {{LineResult::kLine, ""}, {LineResult::kLine, ""}, {LineResult::kEnd, ""}}},
      // Ctrl+Z ends the input; what follows it is never read.
      {"a\x1a"
       "b\nc\n",
       {{LineResult::kLine, "a"}, {LineResult::kEnd, "a"}}},
      {"\x1a"
       "a\n",
       {{LineResult::kEnd, "old"}}},
      // A line that a field holds exactly, and lines that it can't.
      {line255, {{LineResult::kLine, kLong255}, {LineResult::kEnd, kLong255}}},
      {line256, {{LineResult::kTooLong, "old"}, {LineResult::kLine, "next"}}},
      {kLong300, {{LineResult::kTooLong, "old"}, {LineResult::kLine, "next"}}},
      {"a\0b\nnext\n"sv, {{LineResult::kHasNul, "old"}, {LineResult::kLine, "next"}}},
      // Bytes above 127 pass as they are.
      {"caf\xe9\n", {{LineResult::kLine, "caf\xe9"}}},
  };
  for (std::size_t chunk : {std::size_t{512}, std::size_t{1}, std::size_t{3}}) {
    for (const ReaderCase& c : cases) {
      Feed(c.input, chunk);
      LineReader reader(ReadInput);
      Field field;
      field.Assign("old");
      for (const Step& step : c.steps) {
        EXPECT_EQ(reader.Next(field), step.result) << c.input << " chunk " << chunk;
        EXPECT_EQ(field.View(), step.field) << c.input << " chunk " << chunk;
      }
    }
  }
}

struct SourceCase {
  LineSource kind;
  std::string_view input;
  std::vector<Step> steps;
};

// An editor may start a file with a UTF-8 byte-order mark, and a shell may write UTF-16, which
// ASCII gives every other byte as NUL: only the very start of redirected input is looked at.
TEST(LineReaderTest, SkipsAUtf8MarkAndRefusesUtf16AtTheStartOfRedirectedInput) {
  constexpr LineSource kFile = LineSource::kRedirected;
  constexpr LineSource kTyped = LineSource::kTyped;
  const SourceCase cases[] = {
      {kFile, "\xef\xbb\xbfsrc\ndst\n", {{LineResult::kLine, "src"}, {LineResult::kLine, "dst"}}},
      {kFile, "\xef\xbb\xbf", {{LineResult::kEnd, "old"}}},
      {kFile, "\xef\xbb\xbf\n", {{LineResult::kLine, ""}, {LineResult::kEnd, ""}}},
      {kFile, "\n", {{LineResult::kLine, ""}, {LineResult::kEnd, ""}}},
      // One mark, at the very start, and only a whole one.
      {kFile,
       "\xef\xbb\xbf\xef\xbb\xbf"
       "a\n",
       {{LineResult::kLine,
         "\xef\xbb\xbf"
         "a"}}},
      {kFile,
       "src\n\xef\xbb\xbf"
       "dst\n",
       {{LineResult::kLine, "src"},
        {LineResult::kLine,
         "\xef\xbb\xbf"
         "dst"}}},
      {kFile, "\xef\xbbx\n", {{LineResult::kLine, "\xef\xbbx"}}},
      {kFile, "\xef\xbb", {{LineResult::kLine, "\xef\xbb"}, {LineResult::kEnd, "\xef\xbb"}}},
      {kFile,
       "\xef\xbb\x1a\xbf"
       "a\n",
       {{LineResult::kLine, "\xef\xbb"}, {LineResult::kEnd, "\xef\xbb"}}},
      {kFile,
       "\x1a\xef\xbb\xbf"
       "a\n",
       {{LineResult::kEnd, "old"}}},
      {kFile, "\xff", {{LineResult::kLine, "\xff"}}},
      // UTF-16 with its mark, little-endian and big-endian, and without one: each line is
      // refused as such, and the input still ends.
      {kFile,
       "\xff\xfes\0r\0c\0\r\0\n\0d\0\n\0"sv,
       {{LineResult::kUtf16, "old"},
        {LineResult::kUtf16, "old"},
        {LineResult::kUtf16, "old"},
        {LineResult::kEnd, "old"}}},
      {kFile, "\xfe\xff\0s\0r\0c\0\n"sv, {{LineResult::kUtf16, "old"}, {LineResult::kEnd, "old"}}},
      {kFile, "s\0r\0c\0\n\0"sv, {{LineResult::kUtf16, "old"}}},
      {kFile, "\0s\0r\0c\0\n"sv, {{LineResult::kUtf16, "old"}}},
      {kFile, "\xff\xfe", {{LineResult::kUtf16, "old"}, {LineResult::kEnd, "old"}}},
      // A NUL further on is no sign of UTF-16.
      {kFile, "sr\0c\n"sv, {{LineResult::kHasNul, "old"}}},
      {kFile, "\0\0\n"sv, {{LineResult::kHasNul, "old"}}},
      // Typed, every byte is an answer's own.
      {kTyped, "\xef\xbb\xbfsrc\n", {{LineResult::kLine, "\xef\xbb\xbfsrc"}}},
      {kTyped,
       "\xff\xfe"
       "a\n",
       {{LineResult::kLine,
         "\xff\xfe"
         "a"}}},
      {kTyped, "s\0r\0c\0\n\0"sv, {{LineResult::kHasNul, "old"}}},
  };
  for (std::size_t chunk : {std::size_t{512}, std::size_t{1}, std::size_t{2}}) {
    for (const SourceCase& c : cases) {
      Feed(c.input, chunk);
      LineReader reader(ReadInput, c.kind);
      Field field;
      field.Assign("old");
      for (const Step& step : c.steps) {
        EXPECT_EQ(reader.Next(field), step.result) << c.input << " chunk " << chunk;
        EXPECT_EQ(field.View(), step.field) << c.input << " chunk " << chunk;
      }
    }
  }
}

TEST(LineReaderTest, AfterTheEndNothingMoreIsRead) {
  Feed("a\n", 512);
  LineReader reader(ReadInput);
  Field field;
  reader.Next(field);
  EXPECT_EQ(reader.Next(field), LineResult::kEnd);
  int calls = Calls;
  EXPECT_EQ(reader.Next(field), LineResult::kEnd);
  EXPECT_EQ(Calls, calls);
}

TEST(LineReaderTest, ReadsInBlocksOf512Bytes) {
  std::string input;
  for (int i = 0; i < 300; ++i) input += "line\n";  // 1500 bytes.
  for (LineSource kind : {LineSource::kTyped, LineSource::kRedirected}) {
    Feed(input, 100000);
    LineReader reader(ReadInput, kind);
    Field field;
    reader.Next(field);
    EXPECT_EQ(Offset, 512u);
  }
}

// In code page 932 the lead bytes 0x81 to 0x9F and 0xE0 to 0xFC start a character of two bytes,
// and its second byte may be a backslash: a line that ends in a lead byte is no whole text.
bool WholeIn932(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    unsigned char byte = static_cast<unsigned char>(line[at]);
    bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    at += lead ? 2 : 1;
  }
  return at == line.size();
}

// A line that is no whole text is refused before the program adds anything to it: "dst" and a
// lone 0x95 would become "dst表" once a backslash is added, and lead every copy elsewhere.
TEST(LineReaderTest, RefusesALineThatIsNoWholeTextInTheCodePage) {
  const ReaderCase cases[] = {
      {"src\ndst\x95\njpg\n",
       {{LineResult::kLine, "src"},
        {LineResult::kNotInCodePage, "src"},
        {LineResult::kLine, "jpg"},
        {LineResult::kEnd, "jpg"}}},
      {"dst\x95\x5c\n\x95\n",
       {{LineResult::kLine, "dst\x95\x5c"}, {LineResult::kNotInCodePage, "dst\x95\x5c"}}},
      {"\x95", {{LineResult::kNotInCodePage, ""}, {LineResult::kEnd, ""}}},
  };
  for (const ReaderCase& c : cases) {
    Feed(c.input, 512);
    LineReader reader(ReadInput, LineSource::kRedirected, WholeIn932);
    Field field;
    for (const Step& step : c.steps) {
      EXPECT_EQ(reader.Next(field), step.result) << "input: " << c.input;
      EXPECT_EQ(field.View(), step.field) << "input: " << c.input;
    }
  }
  // Without a code page of two bytes, every line is whole.
  Feed("dst\x95\n", 512);
  LineReader reader(ReadInput, LineSource::kRedirected);
  Field field;
  EXPECT_EQ(reader.Next(field), LineResult::kLine);
  EXPECT_EQ(field.View(), "dst\x95");
}

}  // namespace
}  // namespace veltram
