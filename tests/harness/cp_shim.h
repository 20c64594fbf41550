#pragma once

// A cp of the test's own on PATH, for a fault that has to strike at one exact moment: a script
// that does the damage and then runs the real cp, so that it always strikes between the
// program's test of a name and its copy.

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/harness/temp_folder.h"

namespace veltram::test {

/// The cp that PATH finds for the test itself.
std::string RealCp();

/// A cp on PATH that runs `script` before anything else. The program starts it inside its
/// private directory in the destination, as `cp OPTION -- SOURCE NAME`: SOURCE is /proc/self/fd/N,
/// a descriptor that it passes, and NAME the copy's bare name there. The script sees these shell
/// variables:
///   $real_cp      the real cp
///   $private      the copy's path, as cp is given it (its last argument)
///   $name         the name that the copy is to get
///   $destination  the destination folder's absolute path
///   $state        a folder of the script's own, outside the program's sight
/// A script that does not exec the real cp itself ends in it.
class CpShim {
 public:
  explicit CpShim(std::string_view script);

  /// The PATH under which the program finds this cp first.
  std::string PathVariable() const;
  std::filesystem::path State() const { return folder_.Path() / "state"; }

 private:
  TempFolder folder_;
};

}  // namespace veltram::test
