#pragma once

// What a text from outside the program (a found name, a typed path) looks like on a terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace veltram {

/// One character at the start of a text, as a terminal reads its bytes.
struct Character {
  std::size_t length = 1;   ///< Its bytes, at least one.
  char32_t code_point = 0;  ///< What it is, or kNoCharacter where the bytes make none.
};

/// The code point of bytes that make no character: a lone byte, read as itself.
inline constexpr char32_t kNoCharacter = 0xffffffff;

/// Reads the character that starts the non-empty `text`.
using CharacterReader = Character (*)(std::string_view text);

/// The UTF-8 character that starts the non-empty `text`. A byte that does not start a whole
/// character in its shortest form (a stray or cut-off byte, an overlong form, a surrogate, a
/// code point past U+10FFFF) is one byte and no character.
Character FirstUtf8Character(std::string_view text);

/// `text` as it may be shown at a terminal that reads its bytes with `read`: each character that
/// would steer the terminal becomes one '?', so that a name can't move the cursor, clear the
/// screen, retitle the window, break its line or run backwards to pass for another name. Those
/// are C0 (U+0000 to U+001F), DEL (U+007F), C1 (U+0080 to U+009F) and the bidirectional
/// embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069); a byte 0x80 to 0x9F
/// that is no character, which a terminal reading single bytes takes for C1, becomes '?' too.
/// Every other byte stays as it is, a valid character or not.
std::string ShownOnTerminal(std::string_view text, CharacterReader read = FirstUtf8Character);

}  // namespace veltram
