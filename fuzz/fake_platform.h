#pragma once

// A platform without an operating system under it, for the fuzz targets: every operation is
// harmless and the existence test is the target's own.

#include "text/field.h"

namespace veltram::fuzz {

/// What PathExists answers; the target sets it. Without one, nothing exists.
extern bool (*PathExistsHook)(const Field& path);

}  // namespace veltram::fuzz
