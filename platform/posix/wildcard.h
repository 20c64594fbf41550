#pragma once

#include <string_view>

namespace veltram {

/// True when `name` matches `pattern` as the Windows directory search matches names: '*' stands
/// for any run of characters, '?' for any one, ASCII letters match in either case, and "*.*"
/// matches every name, with or without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace veltram
