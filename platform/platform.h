#pragma once

// The console, file-system and command operations that the dialogue and the copy run need.
// platform/posix/ and platform/win32/ each provide all of them; nothing outside platform/ reaches
// the operating system in any other way. Failures come back only as results.

#include <initializer_list>
#include <string_view>

#include "platform/field.h"
#include "platform/line_reader.h"

namespace veltram {

/// The separator between a directory and a name in the paths that the program composes.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

/// What ReadKey gives when the console can't be read.
inline constexpr int kNoKey = -1;

/// Classifies standard input and output, opens the console's own input and output and records
/// what ClearScreen needs. Called once, before anything else.
void StartPlatform();

/// Blanks the console and puts the cursor at its top-left cell; does nothing without a console.
void ClearScreen();

/// Reads the next line of standard input into `field`, without its line end. The field changes
/// only when the result is kLine. Once the input has ended, every call gives kEnd at once.
LineResult ReadLine(Field& field);

/// Waits for one key press at the console itself, never standard input, without echo, and gives
/// its code: a character key its character (0 to 255), Enter 13, Esc 27, Ctrl with a letter its
/// control code. A key without a character gives 0 and, at the next call, its PC extended code
/// (F1 59, Up 72, Alt+A 30). kNoKey, at once, when the console can't be read.
int ReadKey();

/// Writes `format` to standard output with each "%s" replaced by the next of `texts`.
void WriteText(std::string_view format, std::initializer_list<std::string_view> texts = {});

/// Writes `text` and one line end to standard output.
void WriteLine(std::string_view text);

/// Closes the console, writes out all pending output and ends the process with `status`.
[[noreturn]] void ExitProgram(int status);

/// True when any entry exists at `path`: a file, a directory, even a link that leads nowhere.
bool PathExists(const Field& path);

/// What the directory search gives.
enum class Match {
  kNone,         ///< No further match, or the search could not start.
  kFound,        ///< A match; the field holds its bare name.
  kNameTooLong,  ///< A match whose name is longer than a field holds; the field is as it was.
};

/// Starts the search for the plain files that `pattern` (a directory, a separator and a wildcard
/// name) selects, and gives the first one. Only the entries that are there when the search starts
/// come back, so files written meanwhile into the same directory never do.
Match FindFirstMatch(const Field& pattern, Field& found_name);

/// Gives the next match of the search.
Match FindNextMatch(Field& found_name);

/// Copies the file at `source` to `destination`, a name that the caller found free, with the
/// system's copy command, and returns when the copy has ended. All pending output is written out
/// first. An entry that appears at `destination` meanwhile is never replaced. True only when the
/// whole copy stands at `destination`.
bool RunCopyCommand(const Field& source, const Field& destination);

}  // namespace veltram
