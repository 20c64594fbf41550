#pragma once

// The copy command driven as the copy run drives it, for the tests of the copy command itself: a
// folder of the test's own held as the destination, and one copy into it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tests/harness/temp_folder.h"
#include "tests/harness/test_paths.h"

namespace veltram::test {

/// Holds the folder `folder` below `root` as the destination, as the dialogue holds its answer.
inline void Hold(const TempFolder& root, std::string_view folder) {
  ASSERT_TRUE(HoldDestination(PathIn(root, std::string(folder) + "/")).exists) << folder;
}

/// Copies the file at `source` below `root` into the destination held, under `name`.
inline CopyOutcome CopyIn(const TempFolder& root, std::string_view source, std::string_view name) {
  return RunCopyCommand(PathIn(root, source), name);
}

}  // namespace veltram::test
