#pragma once

// The console, file-system and command operations that the dialogue and the copy run need.
// platform/posix/ and platform/win32/ each provide all of them; nothing outside platform/ reaches
// the operating system in any other way. Failures come back only as results.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_reader.h"
#include "text/field.h"

namespace veltram {

/// The separator between a directory and a name in the paths that the program composes.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

/// The system's own switch that asks a program for its usage ("/?" on Windows); empty where the
/// system has none.
extern const std::string_view kSystemHelpSwitch;

/// How the system's users start the program, and where they find its manual: the usage names
/// both as they are on this system.
#ifdef _WIN32
inline constexpr std::string_view kProgramCommand = "veltram.exe";
inline constexpr std::string_view kManualPlace = "README.txt beside veltram.exe";
#else
inline constexpr std::string_view kProgramCommand = "veltram";
inline constexpr std::string_view kManualPlace = "man veltram";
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

/// Shows `format`, with each "%s" replaced by the next of `texts`, on the console itself when
/// standard output goes elsewhere (a file, a pipe), the texts as WriteText shows them at a
/// terminal: so that the person at the keyboard sees what a key is asked for. Does nothing when
/// standard output is the console or when there is no console; standard output is never written.
void ShowOnConsole(std::string_view format, std::initializer_list<std::string_view> texts = {});

/// A failure's cause as the system gave it: errno on POSIX, GetLastError's code on Windows; 0
/// where the system gave none.
using SystemError = std::uint32_t;

/// The cause of the failure that the system reported last on this thread.
SystemError LastSystemError();

/// The system's own words for `error`, as its tools print them ("Read-only file system"), with
/// no line end.
std::string SystemReason(SystemError error);

/// Writes one line to standard error: "veltram: ", `format` with each "%s" replaced by the next
/// of `texts`, and a line end. Standard output is written out first, so that the line stands
/// after what the program said before it. The texts are shown at a terminal as WriteText shows
/// them there.
void WriteError(std::string_view format, std::initializer_list<std::string_view> texts = {});

/// Closes the console, writes out all pending output and ends the process with `status`.
[[noreturn]] void ExitProgram(int status);

/// What an existence test found: whether an entry is there and, when none is, the system's
/// reason ("No such file or directory", "Not a directory", "Permission denied"), so that a refused
/// answer can say why.
struct PathStatus {
  bool exists = false;
  SystemError error = 0;  ///< Meaningless when the entry exists.
};

/// Looks for the entry that `path` leads to, through its links: a link that leads nowhere is no
/// entry, and the reason says so. The source's answer is checked so; the destination is held
/// instead (HoldDestination), and names in it are looked up there (LookUpInDestination).
PathStatus LookUpPath(const Field& path);

/// True when any entry exists at `path`.
inline bool PathExists(const Field& path) { return LookUpPath(path).exists; }

/// True when `path` ends in the separator: its last character, never the second byte of a
/// character of two bytes, is kPathSeparator.
bool EndsInSeparator(std::string_view path);

/// True when `text` holds a character that the system's paths take for a separator ('/', and on
/// Windows '\\' too), never the second byte of a character of two bytes: a name holding one
/// would lead into another folder.
bool HoldsSeparator(std::string_view text);

/// What the directory search gives.
enum class Match {
  kNone,         ///< No further match: the directory holds none, or no more.
  kFound,        ///< A match; the field holds its bare name.
  kNameTooLong,  ///< A match whose name is longer than a field holds; the field is as it was.
  kNameInexact,  ///< A match whose name the program's code page can't hold exactly; the field
                 ///< holds it as near as the code page can, to be named in a report, never used.
  kFailed,       ///< The directory can't be opened or read, at the start or midway; no further
                 ///< match comes. SearchFailure says why.
};

/// Starts the search for the plain files that `file_mask` (a directory, a separator and a name mask
/// name) selects, and gives the first one. Only the entries that are there when the search starts
/// come back, so files written meanwhile into the same directory never do.
Match FindFirstMatch(const Field& file_mask, Field& found_name);

/// Gives the next match of the search.
Match FindNextMatch(Field& found_name);

/// The system's reason why the search last gave kFailed, at its start or midway; kept until the
/// next search starts.
SystemError SearchFailure();

/// What a copy came to.
enum class CopyResult {
  kCopied,       ///< The whole copy stands at the target.
  kFailed,       ///< Nothing was placed at the target: the copy failed or the name was taken.
  kUnreachable,  ///< The system's paths can't reach the source or the target under its exact
                 ///< name; nothing was tried.
  kInterrupted,  ///< A signal or Ctrl+C came during the copy; nothing was placed at the target,
                 ///< and what the copy left is cleared away.
  kBeyondLimit,  ///< The source's or the target's path, or the way to the target through what
                 ///< the copy needs beside it, is longer than the system's paths reach; nothing
                 ///< was tried.
};

/// What a failed step names in the line that says why it failed.
enum class NamedPath {
  kSource,       ///< The file being copied.
  kTarget,       ///< The destination path that the copy was to take.
  kDestination,  ///< The destination folder.
};

/// The steps of one copy, each with what it tried, as the line on standard error names it ("%s"
/// is the path named). The list follows one copy from its match to its name: the match's own
/// check, the comparisons of the free-name search when a match may already be there, then the
/// copy command's steps, one copy at a time, and last the destination folder's flush, once, at
/// the end of the run. The copy run names kHoldDestination too, for a match that it refuses
/// before any of these because the destination's path no longer leads to the folder held. A
/// failed copy names the step that failed; the texts are taken from this list by enumerator, so
/// nothing relies on its order.
#define VELTRAM_COPY_STEPS(X)                                                    \
  X(kReachSource, "can't reach %s under its exact name", kSource)                \
  X(kCompareMatch, "can't read %s to compare it", kSource)                       \
  X(kCompareTaken, "can't read %s to compare it", kTarget)                       \
  X(kReachPaths, "can't reach %s under its exact name", kTarget)                 \
  X(kHoldDestination, "can't open the destination folder %s", kDestination)      \
  X(kMakePrivateDirectory, "can't make a private directory in %s", kDestination) \
  X(kOpenSource, "can't open %s for copying", kSource)                           \
  X(kRunCopyProgram, "can't copy it to %s", kTarget)                             \
  X(kFlushCopy, "can't write the copy for %s out to the medium", kTarget)        \
  X(kVerifyCopy, "can't read the copy for %s back from the medium", kTarget)     \
  X(kMoveToName, "can't give the copy the name %s", kTarget)                     \
  X(kFlushDestination, "can't write the folder %s out to the medium", kDestination)

enum class CopyStep {
#define VELTRAM_STEP_ENUMERATOR(name, tried, named) name,
  VELTRAM_COPY_STEPS(VELTRAM_STEP_ENUMERATOR)
#undef VELTRAM_STEP_ENUMERATOR
};

/// What failed where the system itself reported no error: one of the program's own checks, each
/// with the reason that the line on standard error gives for it.
#define VELTRAM_COPY_CHECKS(X)                                                              \
  X(kSystemError, "")                                                                       \
  X(kDestinationMoved, "the destination folder was moved or replaced")                      \
  X(kNotOwnDirectory, "it is not the directory that the program made")                      \
  X(kOthersOwnFiles,                                                                        \
    "its file system makes every file another user's, who could send a copy elsewhere; no " \
    "file is copied there")                                                                 \
  X(kNotPlainFile, "it is no longer the plain file that was listed")                        \
  X(kNoCopyProgram, "the copy command cp was not found on PATH")                            \
  X(kCommandFailed, "the copy command failed")                                              \
  X(kCopyIncomplete, "the copy is not the whole file")                                      \
  X(kPlanted, "another program put an entry where the copy was to be made")                 \
  X(kCopyDiffers, "the copy read back from the medium differs from its source")             \
  X(kNameTaken, "another program took the name meanwhile")                                  \
  X(kNameChanged, "the system's paths lead to another name")                                \
  X(kInterpreterChanges, "the command interpreter would read a part of it as a variable")   \
  X(kPathTooLong, "the path is longer than the system allows")                              \
  X(kInterrupted, "the run was interrupted")

enum class CopyCheck {
#define VELTRAM_CHECK_ENUMERATOR(name, reason) name,
  VELTRAM_COPY_CHECKS(VELTRAM_CHECK_ENUMERATOR)
#undef VELTRAM_CHECK_ENUMERATOR
};

/// What a copy run left in the destination that it could not clear away: the path of the
/// program's private directory and the system's reason. Empty when nothing was left.
struct LeftBehind {
  std::string path;
  SystemError error = 0;
  /// The system's reason why the destination folder, with the names that the copies took, could
  /// not be written out to the medium (CopyStep::kFlushDestination); 0 when it was. Apart from
  /// the path: a folder not written out leaves nothing to remove.
  SystemError unflushed = 0;
  bool Empty() const { return path.empty(); }
};

/// What a copy came to and, when it failed, which step failed and why.
struct CopyOutcome {
  CopyResult result = CopyResult::kCopied;
  CopyStep step = CopyStep::kReachPaths;      ///< The step that failed; meaningless after a copy.
  CopyCheck check = CopyCheck::kSystemError;  ///< The program's check that failed, if any.
  SystemError error = 0;                      ///< The system's reason, when check is kSystemError.
  /// What the copy left that could not be cleared away, whatever it came to.
  LeftBehind left_behind;
  /// False for a copy made whose source's modification time the file system would not take.
  bool times_kept = true;
  /// The bytes that the copy wrote, for the run's tally.
  std::uint64_t bytes = 0;
};

/// How the copies of a run are made, as its options ask.
struct CopySettings {
  /// Before a copy takes its name, it is read back from the medium, past the system's cache, and
  /// compared with its source byte for byte.
  bool verify = false;
};

/// Begins a copy run: the copies from here to EndCopyRun belong to one confirmed job, and share
/// what the platform sets up for them: the destination directory held open from the first copy
/// to the end, and on POSIX one private directory in it. The program's run copies into one
/// destination; a copy outside a run, or into a second destination within one, is the tests'
/// alone, and holds its own.
void BeginCopyRun(const CopySettings& settings = {});

/// Ends the copy run: clears away whatever it set up for its copies, writes the destination folder
/// out to the medium, and gives what could not be cleared away or written out. Does nothing when no
/// run is open; ExitProgram calls it too, so that no way out leaves anything behind.
LeftBehind EndCopyRun();

/// True unless the system's paths would lead from `path` to another name than its own (on
/// Windows a device, or the name without its final dots or blanks), so that a copy from it
/// would read another file; asked of each match before a target is sought for it.
bool ReachableExactly(const Field& path);

/// What a match is to a file that already holds one of its names in the destination.
enum class Sameness {
  kSame,            ///< Both are regular files of the same size and the same bytes.
  kDifferent,       ///< Both are regular files, of other sizes or other bytes.
  kNotRegularFile,  ///< The entry there is no regular file: a directory, a link (never followed),
                    ///< a device, a pipe ...
  kFailed,          ///< One of the two could not be read; `failure` says which and why.
};

/// What comparing a match with a file already there came to.
struct Comparison {
  Sameness sameness = Sameness::kDifferent;
  /// kFailed only: the step that failed (kCompareMatch or kCompareTaken) and why, as a failed copy
  /// reports it.
  CopyOutcome failure;
};

/// Compares the file at `match` (a match of the search; a link to a file is followed, as its copy
/// follows it) with the entry at `taken`, never following a link there. The sizes are compared
/// first, and only files of the same size are read, both in blocks of a fixed size, up to the
/// first difference; memory stays the same whatever their size. For two files outside the
/// destination, as a dry run compares a match with an earlier one that it would have copied; a
/// file of the destination is compared through the folder held, by CompareWithTaken.
Comparison CompareFiles(const Field& match, const Field& taken);

/// How two names compare as the system orders and matches them: by their bytes on POSIX,
/// ordinally ignoring letter case on Windows (CompareStringOrdinal). Below 0, 0 or above 0.
int CompareNames(std::string_view a, std::string_view b);

/// Gives in `name` the first subfolder of the folder `folder` whose name comes after `after` by
/// CompareNames (the first of all when `after` is empty), so that a walk holds no list of the
/// tree, only the last name taken at each level. Passes over hidden folders (and on Windows
/// system folders), every link to a folder (a symbolic link, a junction), which is never
/// followed, the held destination and the program's private directory. kNone when no further
/// subfolder comes; kFailed, with SearchFailure's reason, when the folder can't be read. A name
/// that the field can't hold exactly is kNameTooLong, with its start up to the field's end in
/// `name`, or kNameInexact, with its nearest form: never a folder to walk, but what is passed as
/// `after` to go on past it. Where the file system keeps names that only letter case tells apart
/// (Wine's), they come one after the other, each once.
Match FindNextFolder(const Field& folder, std::string_view after, Field& name);

// The destination folder is held from the moment its answer is taken to the end of the program:
// every name tested, compared, copied to and moved to is reached through the folder held, never
// by a path that could lead elsewhere meanwhile, and no link at a name is ever followed.

/// Opens the folder at `path` (the answer as typed, with its separator) and holds it; the result
/// says why it can't be held. On Windows no one can rename or move it while it is held. Holding
/// a folder lets the one held before go; ExitProgram lets it go.
PathStatus HoldDestination(const Field& path);

/// True while the path by which the destination was held still leads to the folder held.
bool DestinationInPlace();

/// Looks for an entry named `name` (a bare name) in the held destination, never following a
/// link: any entry counts, even a link that leads nowhere. On Windows a name that the system's
/// paths lead elsewhere from (a device such as com1.txt) counts as taken: nothing can be made
/// under it.
PathStatus LookUpInDestination(std::string_view name);

/// One entry of the held destination.
struct DestinationEntry {
  std::string name;
  bool regular_file = false;  ///< A regular file itself, never through a link.
  std::uint64_t size = 0;     ///< Its size, for a regular file.
};

/// Lists the held destination, every entry but the program's own private directory: 0, or the
/// system's reason why it can't be read.
SystemError ListDestination(std::vector<DestinationEntry>& entries);

/// Compares the file at `match` with the entry `taken` of the held destination, as CompareFiles
/// does. A name there that the system's paths lead elsewhere (a device) is kNotRegularFile.
Comparison CompareWithTaken(const Field& match, std::string_view taken);

/// Copies the file at `source` into the held destination under `name`, a name that the caller
/// found free there, with the system's copy command, and returns when the copy has ended: flushed
/// to the medium, verified when the run's settings ask it, and under its name. All pending output
/// is written out first. An entry that appears under `name` meanwhile is never replaced. While a
/// long copy runs, the console shows its progress, erased when the copy ends. An interruption
/// (Ctrl+C, a signal that ends the program) comes back as kInterrupted, once the copy's leftovers
/// are cleared away; the caller then says so and calls EndInterrupted.
CopyOutcome RunCopyCommand(const Field& source, std::string_view name);

/// Ends the program as the interruption that a copy reported would have ended it: by the signal
/// on POSIX, with the system's status for Ctrl+C on Windows. Calls EndCopyRun first.
[[noreturn]] void EndInterrupted();

/// True when the command interpreter that makes the copies would read a part of `text` as
/// something else than the text: under Wine, whose cmd expands %NAME% and !NAME! inside a path
/// once more, a text holding '%' or '!'. False on every other system.
bool InterpreterWouldChange(std::string_view text);

/// Shows `line` at the console as the progress of the copy under way, in place of the progress
/// shown before, without a line end. Does nothing when the console is not a terminal.
void ShowProgress(std::string_view line);

/// Erases the progress shown, so that the screen reads as it would without it.
void EraseProgress();

/// Discards the keys typed before now at the console, so that no key typed ahead answers a
/// question that was not yet shown.
void DiscardTypedKeys();

/// True when standard input is the console itself, where the person types the answers.
bool AnswersTypedAtConsole();

/// True when standard output is the console itself, which shows what the program writes there.
bool OutputIsConsole();

/// The folder that a leading "~" of a typed path stands for, as a shell takes it: HOME on POSIX,
/// where it is set and not empty; empty otherwise, and always on Windows, where "~" is a name
/// like any other.
std::string HomeFolder();

}  // namespace veltram
