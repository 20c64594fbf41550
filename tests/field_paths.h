#pragma once

#include <string_view>

#include "temp_folder.h"
#include "text/field.h"

namespace veltram::test {

/// The path of `relative` below `folder`, as the program's operations take a path.
inline Field PathIn(const TempFolder& folder, std::string_view relative) {
  Field path;
  path.Assign({folder.Prefix(), relative});
  return path;
}

}  // namespace veltram::test
