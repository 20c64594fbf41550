// Paths on POSIX: '/' is the one separator, and no byte of a multi-byte character is ever '/'.

#include "platform/platform.h"

namespace veltram {

bool EndsInSeparator(std::string_view path) { return !path.empty() && path.back() == '/'; }

bool HoldsSeparator(std::string_view text) { return text.find('/') != std::string_view::npos; }

// The system's paths take every name as it is: no device names, nothing stripped.
bool ReachableExactly(const Field&) { return true; }

}  // namespace veltram
