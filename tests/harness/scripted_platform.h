#pragma once

// A platform that plays a script instead of reaching an operating system, so that the copy run
// can be watched match by match: which names it tests, what it writes and what it copies.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace veltram::test {

/// A match that stands for a search that can't be read, at its start or midway.
inline const std::string kSearchFails = "<search fails>";
/// The system's reason that such a search gives.
inline constexpr SystemError kSearchFailure = 5;
/// The system's reason that an existence test of a path not in the script gives.
inline constexpr SystemError kNotThere = 2;
/// The start of a match that stands for a name that the code page can't hold exactly.
inline constexpr std::string_view kInexactMark = "<inexact>";

struct Script {
  std::vector<std::string> matches;  ///< What the search yields, in this order.
  std::set<std::string> existing;    ///< The paths that exist; each copy made joins them.
  std::map<std::string, CopyResult> failing_copies;  ///< Target paths whose copy fails, and how.
  /// What comparing a match with the file at a taken path gives; any other is kDifferent.
  std::map<std::string, Comparison> comparisons;
  std::set<std::string> unreachable;  ///< Source paths that the system's paths lead elsewhere.
};

/// Starts playing `script`; what the platform recorded is cleared.
void Play(const Script& script);

/// Everything written to standard output.
const std::string& Written();
/// What the run wrote to standard error since Play, each line after "veltram: ".
const std::string& ErrorsWritten();
/// Each copy asked for, as "source -> destination".
const std::vector<std::string>& CopiesAsked();
/// Each comparison asked for, as "match = taken".
const std::vector<std::string>& ComparisonsAsked();
/// How often the copy run was begun and ended.
int CopyRunsBegun();
int CopyRunsEnded();

}  // namespace veltram::test
