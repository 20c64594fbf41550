#pragma once

// The console, file-system and command operations that the dialogue and the copy run need.
// platform/posix/ and platform/win32/ each provide all of them; nothing outside platform/ reaches
// the operating system in any other way. Failures come back only as results.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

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

/// Looks for any entry at `path`: a file, a directory, even a link that leads nowhere.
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

/// Begins a copy run: the copies from here to EndCopyRun belong to one confirmed job, and share
/// what the platform sets up for them: the destination directory held open from the first copy
/// to the end, and on POSIX one private directory in it. The program's run copies into one
/// destination; a copy outside a run, or into a second destination within one, is the tests'
/// alone, and holds its own.
void BeginCopyRun();

/// Ends the copy run and clears away whatever it set up for its copies. Does nothing when no run
/// is open; ExitProgram calls it too, so that no way out leaves anything behind.
void EndCopyRun();

/// What a copy came to.
enum class CopyResult {
  kCopied,       ///< The whole copy stands at the target.
  kFailed,       ///< Nothing was placed at the target: the copy failed or the name was taken.
  kUnreachable,  ///< The system's paths can't reach the source or the target under its exact
                 ///< name; nothing was tried.
  kBeyondLimit,  ///< The source's or the target's path, or the way to the target through what
                 ///< the copy needs beside it, is longer than the system's paths reach; nothing
                 ///< was tried.
};

/// The steps of one copy, in the order in which they are taken on every system: the comparisons
/// of the free-name search when a match may already be there, then those of the copy command.
/// A failed copy names the step that failed.
enum class CopyStep {
  kCompareMatch,          ///< Reading the match, to compare it with a file already there.
  kCompareTaken,          ///< Reading the file already there under the name, to compare it.
  kReachPaths,            ///< Finding the source and the target under their exact names.
  kHoldDestination,       ///< Opening the destination directory and holding it for the run;
                          ///< once held, checking that its path still leads to it (on Windows
                          ///< no one can move it while it is held).
  kMakePrivateDirectory,  ///< Making a private directory in it and holding that.
  kOpenSource,            ///< Opening the file to copy and checking that it is a plain file.
  kRunCopyProgram,        ///< Running the system's copy command and checking the copy it made.
  kMoveToName,            ///< Giving the finished copy its free name, never replacing a file.
  kReachSource,           ///< Finding the source under its exact name, before its target.
};

/// What failed where the system itself reported no error: one of the program's own checks.
enum class CopyCheck {
  kSystemError,       ///< None: the system's error says why.
  kDestinationMoved,  ///< The destination path no longer leads to the directory held.
  kNotOwnDirectory,   ///< The private directory is not the one that the program made.
  kOthersOwnFiles,    ///< The destination's file system gives every entry to another user, who
                      ///< could put a link in the private directory and lead the copy elsewhere.
  kNotPlainFile,      ///< The source is not a plain file, or not the one listed.
  kCommandFailed,     ///< The copy command ended with a failure status; it said why itself.
  kCopyIncomplete,    ///< What the copy command made is not the whole file.
  kNameTaken,         ///< Another program took the free name meanwhile.
  kNameChanged,       ///< The system's paths lead to another name: a device, or the name
                      ///< without its final dots or blanks.
  kPathTooLong,       ///< The path is longer than the system's paths reach.
};

/// What a copy came to and, when it failed, which step failed and why.
struct CopyOutcome {
  CopyResult result = CopyResult::kCopied;
  CopyStep step = CopyStep::kReachPaths;      ///< The step that failed; meaningless after a copy.
  CopyCheck check = CopyCheck::kSystemError;  ///< The program's check that failed, if any.
  SystemError error = 0;                      ///< The system's reason, when check is kSystemError.
};

/// True unless the system's paths would lead from `path` to another name than its own (on
/// Windows a device, or the name without its final dots or blanks), so that a copy from it
/// would read another file; asked of each match before a target is sought for it.
bool ReachableExactly(const Field& path);

/// Copies the file at `source` to `target`, a name that the caller found free, with the
/// system's copy command, and returns when the copy has ended. All pending output is written out
/// first. An entry that appears at `target` meanwhile is never replaced.
CopyOutcome RunCopyCommand(const Field& source, const Field& target);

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
/// first difference; memory stays the same whatever their size.
Comparison CompareFiles(const Field& match, const Field& taken);

}  // namespace veltram
