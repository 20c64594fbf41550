/*
 * Turns byte counts and seconds into short text. ProgressLine joins the results of the other two
 * functions, and none of them keeps state between calls.
 */
#include "text/progress.h"

#include <cmath>
#include <cstdio>

namespace veltram {

namespace {

constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};

}  // namespace

std::string ShownSize(std::uint64_t bytes) {
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  } else if (value < 9.95) {
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
  }
  return text;
}

std::string ShownDuration(double seconds) {
  // Rounding comes before the split into units, so 59.6 gives "1 min 0 s", not "60 s"; negative
  // values and NaN give 0.
  long long whole = seconds > 0 ? static_cast<long long>(std::llround(seconds)) : 0;
  char text[48];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%lld s", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld min %lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %lld min", whole / 3600, whole % 3600 / 60);
  }
  return text;
}

std::string ProgressLine(std::uint64_t done, std::uint64_t total, double seconds) {
  // Keeps the unsigned `total - done` below from wrapping.
  if (done > total) done = total;
  // The fraction is dropped: 999 of 1000 shows 99%.
  unsigned percent = total == 0 ? 100 : static_cast<unsigned>(done * 100.0 / total);
  std::string line = std::to_string(percent) + "%  " + ShownSize(done) + " of " + ShownSize(total);
  // `done > 0` also keeps `speed`, a divisor below, above zero.
  if (seconds >= 0.25 && done > 0) {
    double speed = done / seconds;
    line += "  " + ShownSize(static_cast<std::uint64_t>(speed)) + "/s  " +
            ShownDuration((total - done) / speed) + " left";
  }
  return line;
}

}  // namespace veltram
