#pragma once

// A platform that plays a script instead of reaching an operating system, so that the copy run
// can be watched match by match: which names it tests, what it writes and what it copies. The
// fuzz targets run over it too: every operation is harmless, and nothing outside the process is
// touched.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace veltram::test {

/// A match, or a subfolder, that stands for a search that can't be read, at its start or midway.
inline const std::string kSearchFails = "<search fails>";
/// The system's reason that such a search gives.
inline constexpr SystemError kSearchFailure = 5;
/// The system's reason that an existence test of a path not in the script gives.
inline constexpr SystemError kNotThere = 2;
/// The start of a match or a subfolder that stands for a name that the code page can't hold
/// exactly.
inline constexpr std::string_view kInexactMark = "<inexact>";

struct Script {
  /// What the search of the first folder searched (the source) yields, in this order.
  std::vector<std::string> matches;
  /// The paths that exist; each copy made joins them.
  std::set<std::string> existing;
  /// Target paths whose copy fails, and how.
  std::map<std::string, CopyResult> failing_copies;
  /// What comparing a match with the file at a taken path gives; any other is kDifferent.
  std::map<std::string, Comparison> comparisons;
  /// Source paths that the system's paths lead elsewhere.
  std::set<std::string> unreachable;
  /// What the search of each other folder yields, by the folder's path ("S/100CANON").
  std::map<std::string, std::vector<std::string>> folder_matches;
  /// The subfolders of each folder, by its path, in the order in which its file system lists
  /// them; the walk is given them in CompareNames order. kSearchFails stands for a folder whose
  /// listing fails when the walk comes to it.
  std::map<std::string, std::vector<std::string>> subfolders;
  /// Existing paths that are no regular file: folders, links, devices.
  std::set<std::string> not_regular;
  /// What a copy to a target path gives, in full, in place of a plain success.
  std::map<std::string, CopyOutcome> copy_outcomes;
  /// The bytes that each plain copy writes, and how long it takes.
  std::uint64_t copy_bytes = 0;
  double copy_seconds = 0;
  /// How often the destination's path still leads to the folder held; below 0, always.
  int destination_checks_in_place = -1;
  /// Why the destination can't be listed; 0 when it can.
  SystemError listing_error = 0;
  /// Under Wine, whose interpreter would change a '%' or a '!'.
  bool under_wine = false;
  /// What EndCopyRun gives.
  LeftBehind left_at_end;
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
/// Each bare name looked up in the held destination, in order.
const std::vector<std::string>& NamesLookedUp();
/// How often the destination was listed.
int ListingsAsked();
/// How often the copy run was begun and ended, and the settings that it was begun with.
int CopyRunsBegun();
int CopyRunsEnded();
CopySettings LastSettings();
/// The status with which EndInterrupted ends the process, after writing what the run wrote to
/// standard error there.
inline constexpr int kInterruptedStatus = 130;

}  // namespace veltram::test
