#pragma once

#include <string_view>

namespace veltram {

// How the name part of a file mask (the "*.jpg" of "photos/*.jpg") selects names, the same on
// every system: the whole name is matched, never a short form of it that the system keeps besides.

/// True when `mask` selects `name`, both bytes of the program's code page: '*' stands for any
/// run of bytes, '?' for any one, ASCII letters match in either case, and "*.*" selects every
/// name, with or without a dot.
bool MaskSelects(std::string_view mask, std::string_view name);

}  // namespace veltram
