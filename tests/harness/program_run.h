#pragma once

// The native program run whole as a fault test runs it: answers from a file, output and errors
// to files, ENTER at the terminal once it waits for the key; started as the test's user or as an
// unprivileged one, with commands of the test's own running beside it.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/e2e_runner.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/temp_folder.h"

namespace veltram::test {

/// A folder's entries as TempFolder::Tree() gives them.
using Tree = std::map<std::string, std::string>;

/// What one run of the program left to be looked at.
struct Outcome {
  int status = -1;
  std::string output;  ///< Standard output.
  std::string errors;  ///< Standard error, but for the tally.
  std::string tally;   ///< The tally line that ends a run, when one did.
  std::string screen;  ///< What the terminal showed.
};

/// Runs `program` in `work` with `answers` from a file, its output and errors to files and ENTER
/// at the terminal once it waits for the key. `launch` adds to that: its command, when given, is
/// what the program is started through, with the program's path after it; its environment,
/// output file (not read back) and size limit are taken as they are. `at_key` is called when the
/// program waits for the key, just before ENTER. A run as another user names ProgramForEveryone()
/// as its program.
Outcome RunWithEnter(const TempFolder& work, const std::vector<std::string>& answers,
                     Launch launch = {}, const std::function<void(PtySession&)>& at_key = {},
                     const std::string& program = NativeProgram());

/// Starts the native program in `session` in `work`, its answers from a file of `streams`: every
/// file of src into dst. `launch` adds to that: its command, when given, is the arguments after
/// the program's path; its environment, output file and job control are taken as they are. The
/// test then drives the key itself. False when the program could not be started.
bool StartSrcToDst(PtySession& session, const TempFolder& work, const StreamFiles& streams,
                   Launch launch = {});

/// Everything up to the confirmation, as it stands in an output file: the answers come from a
/// file, so the terminal echoes none of them.
std::string DialogueInFile(std::string_view mask, std::string_view destination);

/// The program as another user may start it: a copy in a folder that everyone may enter, since
/// the build tree may lie where only the test's own user can go.
const std::string& ProgramForEveryone();

/// True when the test runs as root, and can start the program and helpers as another user.
bool Root();

/// What starts a command as an unprivileged user: nobody where the test is root, else nothing,
/// so that the test's own user runs it and a folder's owner bits count for it.
std::vector<std::string> Unprivileged();

/// Runs `command` through the shell, quiet; true when it ended with status 0.
bool Shell(const std::string& command);

/// Waits up to `timeout_ms` for `path` to exist; true when it does.
bool WaitForFile(const std::filesystem::path& path, int timeout_ms = 10000);

/// A command that runs beside the program, ended when it goes out of scope.
class Helper {
 public:
  explicit Helper(std::vector<std::string> command);
  ~Helper();
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

/// The lines of `text`, sorted: what the run writes in the order of the directory.
std::vector<std::string> SortedLines(const std::string& text);

/// The progress line and the ERROR line of a match `name` that was not copied into
/// `destination` (as shown, with its separator).
std::vector<std::string> NotCopied(const std::string& name, const std::string& destination);

/// One file in the source, src/a.txt, and an empty destination: the smallest job that copies,
/// the tree as long as nothing is copied, and the tree once it is.
void MakeOneFile(const TempFolder& work);
extern const Tree kOneFileUntouched;
extern const Tree kOneFileCopied;

/// Two files in the source and an empty destination: what many fault tests start from, the tree
/// once both are copied, and the lines of their run.
void MakeTwoFiles(const TempFolder& work);
extern const Tree kTwoFilesCopied;
extern const std::vector<std::string> kTwoFilesLines;

/// Checks that a run from the two files ended well: both copied, each with its line.
void ExpectTwoFilesCopied(const Outcome& run, const TempFolder& work);

}  // namespace veltram::test
