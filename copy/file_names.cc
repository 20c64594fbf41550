#include "copy/file_names.h"

#include <charconv>

namespace veltram {

void SplitFileName(std::string_view name, Field& stem, Field& extension) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) dot = name.size();
  stem.Assign(name.substr(0, dot));
  extension.Assign(name.substr(dot));
}

void FormatDecimal(std::int32_t number, Field& text) {
  char digits[16];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  (void)error;  // Eleven characters always fit.
  text.Assign(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace veltram
