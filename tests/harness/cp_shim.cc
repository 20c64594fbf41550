/*
 * Writes an executable shell script named cp into a temporary folder, which PathVariable puts
 * ahead of the test's own PATH. The real cp's path is looked up beforehand and written into the
 * script, so its final exec cannot find the script itself again.
 */
#include "tests/harness/cp_shim.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace veltram::test {

namespace fs = std::filesystem;

std::string RealCp() {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string directory; std::getline(path, directory, ':');) {
    fs::path candidate = fs::path(directory) / "cp";
    if (!directory.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "/bin/cp";
}

CpShim::CpShim(std::string_view script) {
  // The empty `for private` loop leaves the last argument in the variable. A start in
  // /d/.veltram-1 gives the destination /d; any other directory name ends with status 99.
  std::string text = "#!/bin/sh\nreal_cp='" + RealCp() + "'\nstate='" + State().string() +
                     "'\n"
                     "for private; do :; done; name=\"${private##*/}\"; work=$(pwd -P)\n"
                     // A cp started anywhere else would take the folder above for the
                     // destination, and the script's damage would fall there.
                     "case \"${work##*/}\" in .veltram-*) ;; *) echo \"cp stand-in: not "
                     "started in a private directory: $work\" >&2; exit 99;; esac\n"
                     "destination=\"${work%/*}\"\n" +
                     std::string(script) + "\nexec \"$real_cp\" \"$@\"\n";
  folder_.WriteFile("bin/cp", text);
  // PATH lookup needs the execute bit.
  fs::permissions(folder_.Path() / "bin/cp", fs::perms::owner_all);
  folder_.MakeDirectory("state");
}

std::string CpShim::PathVariable() const {
  const char* path = std::getenv("PATH");
  return "PATH=" + (folder_.Path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin");
}

}  // namespace veltram::test
