#pragma once

// Paths as the tests write them, turned into the paths that the program and the systems under it
// take.

#include <string>
#include <string_view>

#include "tests/harness/temp_folder.h"
#include "text/field.h"

namespace veltram::test {

/// The path of `relative` below `folder`, as the program's operations take a path.
Field PathIn(const TempFolder& folder, std::string_view relative);

/// `text` with each '/' turned into the platform's path separator: expectations are written with
/// '/' whatever the platform.
std::string Native(std::string_view text);

/// `path` as a Windows program under Wine names it: Wine's drive Z: is the Unix root, so an
/// absolute Unix path gets Z: before it, and each '/' becomes '\'.
std::string WindowsPath(std::string_view path);

}  // namespace veltram::test
