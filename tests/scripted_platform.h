#pragma once

// A platform that plays a script instead of reaching an operating system, so that the copy run
// can be watched match by match: which names it tests, what it writes and what it copies.

#include <set>
#include <string>
#include <vector>

namespace veltram::testing {

struct Script {
  std::vector<std::string> matches;      ///< What the search yields, in this order.
  std::set<std::string> existing;        ///< The paths that exist; each copy made joins them.
  std::set<std::string> failing_copies;  ///< Destination paths whose copy fails.
};

/// Starts playing `script`; what the platform recorded is cleared.
void Play(const Script& script);

/// Everything written to standard output.
const std::string& Written();
/// Each copy asked for, as "source -> destination".
const std::vector<std::string>& CopiesAsked();

}  // namespace veltram::testing
