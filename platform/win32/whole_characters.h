#pragma once

// Text that reaches the console in pieces cut anywhere: each piece is passed on up to the end of
// its last whole character, and a character cut off at its end waits for the next piece, so that
// no character is ever shown or read as two broken halves; and a path is split only at a
// separator that is a character of its own. Pure functions, for any system.

#include <array>
#include <cstddef>
#include <string_view>

namespace veltram {

/// Which bytes of a code page of one and two bytes a character's second byte follows.
using LeadBytes = std::array<bool, 256>;

/// The length of the longest start of `bytes` that ends at a character's end in UTF-8. Only a
/// sequence that the end cuts short is held back; a byte that can't be part of one counts as a
/// whole character, so that nothing waits for a byte that can never come.
std::size_t WholeUtf8Prefix(std::string_view bytes);

/// The same for a code page of one and two bytes, whose lead bytes `lead` marks.
std::size_t WholeDoubleBytePrefix(std::string_view bytes, const LeadBytes& lead);

/// Where the last part of the path `bytes`, in a code page of one and two bytes whose lead bytes
/// `lead` marks, starts: just after its last separator ('\\' or '/') that is a character of its
/// own, never the second byte of one; 0 when it has none, its length when it ends in one.
std::size_t LastPartStart(std::string_view bytes, const LeadBytes& lead);

/// The length of the UTF-16 text `units` less a last high surrogate, whose low half comes with
/// the next piece.
template <typename Unit>
std::size_t WholeUtf16Prefix(std::basic_string_view<Unit> units) {
  bool cut = !units.empty() && (static_cast<unsigned>(units.back()) & 0xFC00u) == 0xD800u;
  return cut ? units.size() - 1 : units.size();
}

}  // namespace veltram
