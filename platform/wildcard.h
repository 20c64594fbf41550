#pragma once

#include <string_view>

namespace veltram {

// How a file mask selects names, the same on every system: the whole name is matched, never a
// short form of it that the system keeps besides.

/// True when `name` matches `pattern`, both bytes of the program's code page: '*' stands for any
/// run of bytes, '?' for any one, ASCII letters match in either case, and "*.*" matches every
/// name, with or without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace veltram
