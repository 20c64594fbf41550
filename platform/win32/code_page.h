#pragma once

// The program's text is bytes of its code page (UTF-8 under its manifest); the system's own
// text, names and console alike, is UTF-16. Every change from one to the other is exact or is
// refused: a character is never replaced by a look-alike, since a look-alike can name another
// file.

#include <string>
#include <string_view>

#include "platform/win32/whole_characters.h"
#include "text/shown_text.h"

namespace veltram {

/// The program's code page: the system's ANSI code page, which the manifest makes UTF-8.
unsigned ProgramCodePage();

/// The lead bytes of the program's code page where its characters take one or two bytes; none
/// in a code page of one byte, or in UTF-8, whose bytes of a character are never ASCII.
const LeadBytes& ProgramLeadBytes();

/// Where the last part of `path`, in the program's code page, starts; see LastPartStart.
std::size_t ProgramLastPartStart(std::string_view path);

/// The character that starts the non-empty `text` in `code_page`, whose lead bytes are `lead`:
/// what the console shows of those bytes once they are turned into UTF-16.
Character FirstCodePageCharacter(unsigned code_page, const LeadBytes& lead, std::string_view text);

/// Turns the UTF-16 text `wide` into bytes of `code_page`. False when some character has no
/// exact form there (one the code page lacks, or half of a surrogate pair): `bytes` then holds
/// the text as near as the code page can without a look-alike, to be shown, never used.
bool WideToCodePage(unsigned code_page, std::wstring_view wide, std::string& bytes);

/// Turns bytes of `code_page` into UTF-16. False when some bytes are no character there: `wide`
/// then holds U+FFFD in their place, to be shown, never used.
bool CodePageToWide(unsigned code_page, std::string_view bytes, std::wstring& wide);

/// Appends the UTF-16 text `wide` to `bytes` in `code_page`, each character that the code page
/// can't hold exactly as a NUL byte: a text that must not be read as another one is then refused
/// wherever a NUL is, and the rest stays as it was typed. False when a NUL stands for one.
bool AppendExactly(unsigned code_page, std::wstring_view wide, std::string& bytes);

}  // namespace veltram
