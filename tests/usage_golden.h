#pragma once

// The usage as each system's users see it, letter for letter, kept in one file per system under
// tests/golden/: every test that checks the usage reads it from there.

#include <fstream>
#include <sstream>
#include <string>

#include "tests/harness/test_paths.h"

namespace veltram::test {

/// The usage of the Windows program, or of the POSIX one, as its golden file holds it, with '\n'
/// line ends; empty when the file can't be read, which no usage is.
inline std::string GoldenUsage(bool windows) {
  std::string path =
      std::string(VELTRAM_GOLDEN_DIR) + (windows ? "/usage-win32.txt" : "/usage-posix.txt");
#ifdef _WIN32
  // The tests of the Windows build run under Wine, whose drive Z: is the Unix root.
  path = WindowsPath(path);
#endif
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace veltram::test
