#pragma once

// Standard input and output as the program's text streams, written once for every platform over
// the bytes that each platform's console reads and writes. ReadLine, WriteText and WriteLine of
// platform.h live here.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/shown_text.h"

namespace veltram {

// What each platform's console provides.

/// Reads up to `size` bytes of standard input: the count read, 0 at its end, below 0 on an error.
long ReadStandardInputBytes(char* buffer, std::size_t size);

/// Tells that the input just read holds a NUL byte in place of a character that the program's
/// code page can't hold: the line that holds it is then refused as such, not as a NUL.
void NoteInexactInput();

/// True when standard input is a terminal, where the answers are typed.
bool StandardInputIsTerminal();

/// The character that starts the non-empty `text`, as a terminal reads the bytes that the
/// program writes there: the rule by which a text is shown without its control characters.
Character FirstShownCharacter(std::string_view text);

/// Writes `text`, as the program wrote it, to standard output whole, each line end in the
/// platform's own form. False when the output could not take it all.
bool WriteStandardOutputBytes(std::string_view text);

/// Writes `text`, whole lines as the program wrote them, to standard error, each line end in the
/// platform's own form; what it can't take is dropped.
void WriteStandardErrorBytes(std::string_view text);

/// Writes `text`, whole lines as the program wrote them, to the console itself when standard
/// output goes elsewhere, each line end in the console's form. Does nothing when standard output
/// is the console, which shows the text already, or when there is no console.
void WriteConsoleBytes(std::string_view text);

/// True when `line`, a line read from standard input, is whole text in the program's code page:
/// no byte of it is left over from a character, to pair with what is added after it.
bool WholeText(std::string_view line);

// What the platforms' consoles use.

/// `line` as a progress line is shown at a terminal of `columns` columns (0 where unknown):
/// without its control characters, and cut at a character's end to leave the last column free,
/// so that it never wraps onto a line that its erasing would not reach.
std::string ProgressShown(std::string_view line, std::size_t columns);

/// Sets standard output up: written through at once at a terminal, gathered in 512 bytes
/// otherwise; and notes whether standard error is a terminal. Called once, at start.
void StartStandardStreams(bool output_is_terminal, bool error_is_terminal);

/// Writes out the output held in the buffer, so that it stands before a child's own messages.
void FlushOutput();

/// True once some output could not be written; the program says so once, at its end.
bool OutputLost();

/// What the program writes to standard error at its end when some output was lost.
inline constexpr std::string_view kOutputLostMessage =
    "veltram: standard output could not be written; some of the program's output is lost\n";

}  // namespace veltram
