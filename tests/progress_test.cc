/*
 * Checks the progress text against fixed numbers, first sizes and durations by themselves, then
 * whole lines built from bytes done, bytes in total and seconds elapsed.
 */
#include "text/progress.h"

#include <gtest/gtest.h>

namespace veltram {
namespace {

TEST(ProgressTest, SizesAreShownInPowersOfAThousandWithOneDecimalBelowTen) {
  struct Case {
    std::uint64_t bytes;
    const char* shown;
  };
  // 999'960 bytes would round to 1000 KB, so it moves up a unit to 1.0 MB.
  constexpr Case kCases[] = {
      {0, "0 B"},          {999, "999 B"},          {1000, "1.0 KB"},
      {3100, "3.1 KB"},    {12'345'678, "12 MB"},   {3'100'000'000, "3.1 GB"},
      {999'960, "1.0 MB"}, {256'000'000, "256 MB"},
  };
  for (const Case& c : kCases) EXPECT_EQ(ShownSize(c.bytes), c.shown) << c.bytes;
}

TEST(ProgressTest, DurationsAreShownInSecondsMinutesAndHours) {
  struct Case {
    double seconds;
    const char* shown;
  };
  constexpr Case kCases[] = {
      {0, "0 s"}, {-3, "0 s"}, {38.4, "38 s"}, {124, "2 min 4 s"}, {3780, "1 h 3 min"},
  };
  for (const Case& c : kCases) EXPECT_EQ(ShownDuration(c.seconds), c.shown) << c.seconds;
}

TEST(ProgressTest, ALineGivesThePartDoneTheSpeedAndTheTimeLeft) {
  // 1.7 of 4.0 GB is 42.5%, cut to 42; 2.3 GB left at 85 MB/s takes 27 s.
  EXPECT_EQ(ProgressLine(1'700'000'000, 4'000'000'000, 20),
            "42%  1.7 GB of 4.0 GB  85 MB/s  27 s left");
  EXPECT_EQ(ProgressLine(0, 4'000'000'000, 0.6), "0%  0 B of 4.0 GB");
  EXPECT_EQ(ProgressLine(100, 100, 0.1), "100%  100 B of 100 B");
  // An empty total counts as fully done.
  EXPECT_EQ(ProgressLine(0, 0, 1), "100%  0 B of 0 B");
}

}  // namespace
}  // namespace veltram
