#pragma once

// What both systems' comparisons of a match with a file already there share: the results they
// give, and the reading of the two files block by block up to the first difference. Each system
// opens and checks the files its own way, then hands them here.

#include <array>
#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace veltram {

/// How much of each file is read at a time: large enough that reading costs no more than the
/// system's own tools' reads, small enough to stay in the caches; and memory stays the same
/// whatever the files' size.
inline constexpr std::size_t kCompareBlock = 64 * 1024;

/// A comparison that failed at `step` for the system's reason `error`, or, when `error` is 0,
/// because the match is no longer the plain file that was listed.
Comparison ComparisonFailed(CopyStep step, SystemError error);

/// A comparison that came to `sameness`.
Comparison Compared(Sameness sameness);

/// Reads both files from where they stand, a block of each at a time, and tells whether they
/// hold the same bytes. `read_block(file, block, size)` fills `block` unless the file ends first,
/// and gives the count read, or below 0 on an error, whose reason LastSystemError() then gives.
template <typename File, typename ReadBlock>
Comparison CompareBlocks(File match, File taken, ReadBlock read_block) {
  static std::array<char, kCompareBlock> match_block;
  static std::array<char, kCompareBlock> taken_block;
  for (;;) {
    long match_count = read_block(match, match_block.data(), match_block.size());
    if (match_count < 0) return ComparisonFailed(CopyStep::kCompareMatch, LastSystemError());
    long taken_count = read_block(taken, taken_block.data(), taken_block.size());
    if (taken_count < 0) return ComparisonFailed(CopyStep::kCompareTaken, LastSystemError());
    // A file that grew or shrank while it was read is not the same, whatever its size said.
    if (match_count != taken_count) return Compared(Sameness::kDifferent);
    if (match_count == 0) return Compared(Sameness::kSame);
    if (std::memcmp(match_block.data(), taken_block.data(),
                    static_cast<std::size_t>(match_count)) != 0) {
      return Compared(Sameness::kDifferent);
    }
  }
}

}  // namespace veltram
