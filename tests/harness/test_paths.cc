/*
 * Builds paths for tests: PathIn for the program's operations, the other two by swapping slashes.
 */
#include "tests/harness/test_paths.h"

#include "platform/platform.h"

namespace veltram::test {

Field PathIn(const TempFolder& folder, std::string_view relative) {
  Field path;
  path.Assign({folder.Prefix(), relative});
  return path;
}

namespace {

std::string ReplaceSlashes(std::string_view text, char separator) {
  std::string out(text);
  for (char& c : out) {
    if (c == '/') c = separator;
  }
  return out;
}

}  // namespace

std::string Native(std::string_view text) { return ReplaceSlashes(text, kPathSeparator); }

std::string WindowsPath(std::string_view path) {
  std::string windows = ReplaceSlashes(path, '\\');
  // Looks at the path as given, before its slashes changed: "/tmp/a" becomes "Z:\tmp\a", while
  // "a/b" gets no drive.
  if (path.starts_with('/')) windows.insert(0, "Z:");
  return windows;
}

}  // namespace veltram::test
