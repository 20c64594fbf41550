#include "platform/file_mask.h"

#include <cstddef>

namespace veltram {

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

bool MaskSelects(std::string_view mask, std::string_view name) {
  if (mask == "*.*") return true;
  // Greedy matching that goes back only to the last star: linear in practice, never exponential.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < mask.size() && mask[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < mask.size() && (mask[p] == '?' || Fold(mask[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < mask.size() && mask[p] == '*') ++p;
  return p == mask.size();
}

}  // namespace veltram
