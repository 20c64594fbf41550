#pragma once

#include <string>
#include <string_view>

#include "text/field.h"

namespace veltram {

/// Exit statuses of the program.
inline constexpr int kExitDone = 0;       ///< Every match copied, or the user quit with ESC.
inline constexpr int kExitRefused = 1;    ///< An answer was refused; nothing was copied.
inline constexpr int kExitNotCopied = 2;  ///< At least one match was not copied.

/// The whole console dialogue: asks for the source, the destination and the extension, shows the
/// job and waits for ENTER or ESC, then runs the copy. Returns the exit status after the copy
/// run; every other way out ends the process itself.
int RunJob();

/// Removes every '*', ',' and '.' from the front of an extension as typed ("*.jpg" is "jpg").
void CleanExtension(Field& extension);

/// `path` as a shell takes it back, so that a refusal shows every blank of it: in single quotes,
/// each quote in it written '\'' ("it's" is 'it'\''s').
std::string QuotedPath(std::string_view path);

/// The message that refuses the extension as typed, or nothing when it is taken: one holding a
/// path separator would lead the search into another folder than the source.
std::string_view ExtensionRefusal(std::string_view extension);

/// Takes a leading "~" of `path` as a shell does: "~" alone, or followed by the separator, is
/// `home`; "~name" and "./~" stay as typed, and so does everything when `home` is empty. False,
/// and `path` unchanged, when the path with the home folder won't fit.
bool ExpandHomeFolder(Field& path, std::string_view home);

/// The file mask for `source` as typed: a separator and "*.*" when `extension` is empty,
/// otherwise a separator, "*." and the extension. False, and `mask` unchanged, when it won't fit.
bool BuildFileMask(std::string_view source, std::string_view extension, Field& mask);

}  // namespace veltram
