#include "platform/output_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltram {
namespace {

struct FormatCase {
  std::string_view format;
  std::vector<std::string_view> texts;
  std::string_view expected;
};

TEST(OutputBufferTest, FormatTextReplacesEachPlaceholderInTurn) {
  const FormatCase cases[] = {
      {"Start copying...\n", {}, "Start copying...\n"},
      {"SOURCE-PATH & EXT: %s\n", {"src/*.*"}, "SOURCE-PATH & EXT: src/*.*\n"},
      {"%s%s >>> %s  \n", {"photo", ".jpg", "d/photo0.jpg"}, "photo.jpg >>> d/photo0.jpg  \n"},
      // A text is never read as a format itself.
      {"%s\n", {"100%s%d"}, "100%s%d\n"},
      // Only "%s" is a conversion.
      {"50% %d %%\n", {}, "50% %d %%\n"},
      {"%s and %s", {"one"}, "one and "},
      {"%s\n", {"one", "two"}, "one\n"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatText(c.format, c.texts), c.expected) << c.format;
  }
}

std::vector<std::string> Written;
bool Sink(std::string_view bytes) {
  Written.emplace_back(bytes);
  return true;
}

TEST(OutputBufferTest, UnbufferedOutputIsWrittenAtOnce) {
  Written.clear();
  OutputBuffer out(Sink);
  out.Write("a");
  out.Write("b");
  EXPECT_EQ(Written, (std::vector<std::string>{"a", "b"}));
}

TEST(OutputBufferTest, BufferedOutputGoesOutIn512ByteBlocksAndOnFlush) {
  Written.clear();
  OutputBuffer out(Sink);
  out.SetBuffered(true);
  out.Write(std::string(500, 'x'));
  EXPECT_TRUE(Written.empty());
  out.Write(std::string(20, 'y'));
  ASSERT_EQ(Written.size(), 1u);
  EXPECT_EQ(Written[0], std::string(500, 'x') + std::string(12, 'y'));
  out.Flush();
  ASSERT_EQ(Written.size(), 2u);
  EXPECT_EQ(Written[1], std::string(8, 'y'));
  out.Flush();
  EXPECT_EQ(Written.size(), 2u);
}

// A sink that refuses output until it is told to take it, as a full disk that is cleared.
bool Accepting = false;
bool Sometimes(std::string_view bytes) {
  if (!Accepting) return false;
  Written.emplace_back(bytes);
  return true;
}

TEST(OutputBufferTest, OutputThatTheSinkRefusesCountsAsLost) {
  Written.clear();
  OutputBuffer through(Sink);
  through.Write("a");
  through.Flush();
  EXPECT_FALSE(through.Lost());
  for (bool buffered : {false, true}) {
    Written.clear();
    Accepting = false;
    OutputBuffer out(Sometimes);
    out.SetBuffered(buffered);
    out.Write("a");
    out.Flush();
    EXPECT_TRUE(out.Lost()) << buffered;
    // A later write that goes through does not make the lost output good.
    Accepting = true;
    out.Write("b");
    out.Flush();
    EXPECT_EQ(Written, std::vector<std::string>{"b"}) << buffered;
    EXPECT_TRUE(out.Lost()) << buffered;
  }
}

}  // namespace
}  // namespace veltram
