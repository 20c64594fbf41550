#pragma once

#include <cstdint>
#include <string_view>

#include "text/field.h"

namespace veltram {

/// Splits a bare file name into its stem and its extension. The extension runs from the last dot
/// to the end, dot included, and is empty when the name holds no dot; the stem is all before it,
/// so that the two always rejoin to the name (".profile" has an empty stem).
void SplitFileName(std::string_view name, Field& stem, Field& extension);

/// The decimal text of `number`: a minus sign for a negative value, no leading zeros.
void FormatDecimal(std::int32_t number, Field& text);

}  // namespace veltram
