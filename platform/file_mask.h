#pragma once

#include <cstddef>
#include <string_view>

namespace veltram {

// How the name part of a file mask (the "*.jpg" of "photos/*.jpg") selects names, the same on
// every system: the whole name is matched, never a short form of it that the system keeps besides.

/// True when `mask` selects `name`, both texts of the same unit: '*' stands for any run of units,
/// '?' for any one, `same` tells whether a unit of the mask matches one of the name, and "*.*"
/// selects every name, with or without a dot. Each system gives the letter case that its own
/// names ignore.
template <typename Unit, typename Same>
bool MaskSelectsBy(std::basic_string_view<Unit> mask, std::basic_string_view<Unit> name,
                   Same same) {
  if (mask.size() == 3 && mask[0] == Unit('*') && mask[1] == Unit('.') && mask[2] == Unit('*')) {
    return true;
  }
  // Greedy matching that goes back only to the last star: linear in practice, never exponential.
  constexpr std::size_t kNone = std::basic_string_view<Unit>::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = kNone;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < mask.size() && mask[p] == Unit('*')) {
      star = p++;
      resume = n;
    } else if (p < mask.size() && (mask[p] == Unit('?') || same(mask[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != kNone) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < mask.size() && mask[p] == Unit('*')) ++p;
  return p == mask.size();
}

/// MaskSelectsBy over bytes of the program's code page, ASCII letters matching in either case
/// and every other byte only itself.
bool MaskSelects(std::string_view mask, std::string_view name);

}  // namespace veltram
