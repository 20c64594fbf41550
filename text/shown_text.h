#pragma once

// What a text from outside the program (a found name, a typed path) looks like on a terminal.

#include <string>
#include <string_view>

namespace veltram {

/// `text` as it may be shown at a terminal: each control character becomes one '?', so that a
/// name can't move the cursor, clear the screen, retitle the window or break its line. Control
/// characters are C0 (0x00 to 0x1F), DEL (0x7F) and C1 (U+0080 to U+009F) in their UTF-8 form,
/// C2 80 to C2 9F; every other byte, a valid multi-byte character too, stays as it is.
std::string ShownOnTerminal(std::string_view text);

}  // namespace veltram
