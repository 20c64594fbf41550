// Paths on POSIX: '/' is the one separator, and no byte of a multi-byte character is ever '/'.

#include "platform/platform.h"

namespace veltram {

bool EndsInSeparator(std::string_view path) { return !path.empty() && path.back() == '/'; }

// The system's paths take every name as it is: no device names, nothing stripped.
bool ReachableExactly(const Field&) { return true; }

}  // namespace veltram
