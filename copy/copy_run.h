#pragma once

#include <cstdint>

#include "text/field.h"

namespace veltram {

// The job, set by the dialogue before the run and never changed by it.
extern Field SourceDirectory;  ///< The source directory exactly as typed.
extern Field FileMask;         ///< The source directory, a separator and the name mask.
extern Field DestinationPath;  ///< The destination directory, always ending in a separator.

// The run's own fields.
extern Field FoundName;       ///< The bare name of the current match.
extern Field BaseName;        ///< Its stem; during the free-name search, with the number tried.
extern Field FoundExtension;  ///< Its extension with the leading dot, or empty.
extern Field CandidatePath;   ///< The destination path under test, then the one copied to.
extern std::int32_t RenameCounter;  ///< The next number to try for the current match.

/// Copies every match of FileMask into DestinationPath under its first free name, one progress
/// line per match, each copy ended before the next match is fetched. True when every match was
/// copied; a match that could not be is reported and the run goes on.
bool CopyMatchingFiles();

/// True when a file, a directory or any other entry already holds `path`.
bool CandidateTaken(const Field& path);

/// Finds the first free destination name for FoundName: its own name, then the stem followed by
/// 0, 1, 2 ... Leaves it in CandidatePath. False when the path of the next name to try would not
/// fit a field; the match then can't be copied.
bool FindFreeName();

/// Writes the progress line of FoundName and copies it from SourceDirectory to CandidatePath.
/// True when the copy is complete there.
bool CopyOneFile();

}  // namespace veltram
