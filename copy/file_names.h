#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/field.h"

namespace veltram {

/// Splits a bare file name into its stem and its extension. The extension runs from the last dot
/// to the end, dot included, and is empty when the name holds no dot; the stem is all before it,
/// so that the two always rejoin to the name (".profile" has an empty stem).
void SplitFileName(std::string_view name, Field& stem, Field& extension);

/// Where `name` stands among the names that the free-name search tries for a match of `stem` and
/// `extension`: 0 for the name itself, n + 1 for the stem followed by the number n (decimal, no
/// leading zero, at most the largest number the search forms), nothing for any other name. The
/// parts are matched as the system matches names (CompareNames), so that on Windows "PHOTO1.JPG"
/// stands at 2 for "photo" and ".jpg".
std::optional<std::int64_t> PlaceAmongNumberedNames(std::string_view name, std::string_view stem,
                                                    std::string_view extension);

/// The decimal text of `number`: a minus sign for a negative value, no leading zeros.
void FormatDecimal(std::int32_t number, Field& text);

}  // namespace veltram
