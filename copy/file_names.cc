/*
 * Splits bare file names and reads a number back out of one, so that a name already present can be
 * placed in the search order without forming each candidate.
 */
#include "copy/file_names.h"

#include <charconv>
#include <limits>

#include "platform/platform.h"

namespace veltram {

void SplitFileName(std::string_view name, Field& stem, Field& extension) {
  std::size_t dot = name.rfind('.');
  // With no dot the extension is empty; substr from npos would throw.
  if (dot == std::string_view::npos) dot = name.size();
  stem.Assign(name.substr(0, dot));
  extension.Assign(name.substr(dot));
}

std::optional<std::int64_t> PlaceAmongNumberedNames(std::string_view name, std::string_view stem,
                                                    std::string_view extension) {
  // Keeps the unsigned subtractions below from wrapping when the name is shorter than both parts.
  if (name.size() < stem.size() + extension.size()) return std::nullopt;
  if (CompareNames(name.substr(0, stem.size()), stem) != 0 ||
      CompareNames(name.substr(name.size() - extension.size()), extension) != 0) {
    return std::nullopt;
  }
  std::string_view digits = name.substr(stem.size(), name.size() - stem.size() - extension.size());
  if (digits.empty()) return 0;
  // Refuses "photo01.jpg", which the search never forms, and a minus sign, which from_chars would
  // accept.
  if (digits[0] < '0' || digits[0] > '9' || (digits.size() > 1 && digits[0] == '0')) {
    return std::nullopt;
  }
  std::int32_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // For "photo1a.jpg" parsing stops at the "a", short of the end.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // The search gives up before it would form the largest number.
  if (number == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return std::int64_t{number} + 1;
}

void FormatDecimal(std::int32_t number, Field& text) {
  char digits[16];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  (void)error;  // Eleven characters always fit.
  text.Assign(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace veltram
