#pragma once

#include <cstdint>

#include "text/field.h"

namespace veltram {

// The job, set by the dialogue before the run and never changed by it.
extern Field SourceDirectory;  ///< The source directory exactly as typed.
extern Field FileMask;         ///< The source directory, a separator and the name mask.
extern Field DestinationPath;  ///< The destination directory, always ending in a separator.

/// How the run goes, as the command line asked: set by the dialogue with the three fields above.
struct RunOptions {
  bool skip_identical = false;  ///< A match already in the destination is not copied again.
  bool subfolders = false;      ///< The matches of every folder under the source are taken too.
  bool dry_run = false;         ///< The run says what it would do, and writes nothing anywhere.
  bool verify = false;          ///< Each copy is read back from the medium before its name.
};
extern RunOptions JobOptions;

// The run's own fields.
extern Field FoundName;       ///< The bare name of the current match.
extern Field FoundFolder;     ///< The folder of the match under the source, with its separator,
                              ///< or empty for the source folder itself.
extern Field BaseName;        ///< Its stem; during the free-name search, with the number tried.
extern Field FoundExtension;  ///< Its extension with the leading dot, or empty.
extern Field CandidateName;   ///< The bare name under test in the destination, then the one
                              ///< copied to.
extern Field CandidatePath;   ///< The same with the destination before it, as the lines name it.
extern std::int32_t RenameCounter;  ///< The next number to try for the current match.

/// Copies every match of FileMask into DestinationPath under its first free name, one progress
/// line per match, each copy ended before the next match is fetched; with --subfolders, then the
/// matches of every folder under the source, one folder after another. True when every match was
/// copied or was already there; a match that could not be is reported and the run goes on. A
/// search of the source folder that fails, at its start or midway, is reported and ends the run,
/// which is then false; one of a folder under it is reported, and the run goes on without it.
/// With --dry-run, the same lines and the same result, and nothing is written anywhere. Ends
/// with the tally on standard error.
bool CopyMatchingFiles();

/// True when a file, a directory or any other entry already holds the bare name `name` in the
/// held destination, or when this dry run would have taken it.
bool CandidateTaken(std::string_view name);

/// What the free-name search came to for FoundName.
enum class NameSearch {
  kFree,           ///< CandidatePath is the first free name.
  kAlreadyThere,   ///< With --skip-identical: CandidatePath holds the same bytes as the match.
  kTooLong,        ///< The path of the next name to try would not fit a field.
  kCompareFailed,  ///< With --skip-identical: the match or CandidatePath could not be read.
};

/// Finds the first free destination name for FoundName: its own name, then the stem followed by
/// 0, 1, 2 ... Leaves it in CandidateName and CandidatePath. With --skip-identical, the regular
/// files of the destination under any of those names, gaps or not, are compared with the match
/// first, in that order, and the search ends at the first that holds the same bytes. Only kFree
/// lets the match be copied.
NameSearch FindFreeName();

/// Writes the progress line of FoundName and copies it from its folder in the source to
/// CandidateName in the held destination (a dry run only takes the name). True when the copy is
/// complete there.
bool CopyOneFile();

}  // namespace veltram
