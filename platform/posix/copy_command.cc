// The copy command on POSIX: cp, started directly, never through a shell, so that no character
// of a name is read as anything but a name.
//
// cp writes into a private directory beside the target, and only a whole copy is then moved to
// the target's name, by a move that fails when the name is taken. So a file that another program
// puts there meanwhile is never replaced, and a copy that fails or is interrupted never leaves a
// partial file under a name the user could take for a good copy.
//
// A copy takes the same steps on every system, in this order: reach the paths, hold the
// destination, make a private directory in it, open the source, run the copy program, move the
// copy to its name without replacing, clear away. A step that fails says which it was and why,
// in the system's own error wherever the system gave one.
//
// Everything after the program's checks goes through descriptors, never through a path that
// could be renamed or swapped meanwhile. The run opens the destination directory once, at its
// first copy, and never by its path again: when the path no longer leads to the directory held,
// the free names were tested somewhere else, and every copy left fails. The private directory is
// held open too; cp starts inside it, by its descriptor, and writes the copy under the target's
// bare name, so that its own messages name the copy as the user knows it. The source is opened
// and checked to be a regular file, and cp reads it by /proc/self/fd/N, exactly the file checked;
// without /proc by /dev/fd/N where the system has that, else by its path.
//
// The copies of one run share one private directory, made at the first copy into a destination
// directory and removed when the run ends: on some file systems (ext4 among them) a fresh
// directory for each file costs more than the copy of a small file itself, since the first file
// written into a new directory and the directory's removal each take a trip to the disk.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/held_destination.h"
#include "platform/standard_streams.h"

extern char** environ;

namespace veltram {

namespace {

// The private directory's name: the X's become random letters and digits.
constexpr std::string_view kPrivateNameTemplate = ".veltram-XXXXXX";
// Where a path names one of the process's own descriptors by its number.
constexpr std::string_view kDescriptorPaths = "/proc/self/fd/";
constexpr std::string_view kDeviceDescriptorPaths = "/dev/fd/";
// How many taken names the private directory tries before it gives up.
constexpr int kPrivateNameTries = 100;
// The name of the link by which a private directory that another user owns is probed; it never
// stays.
constexpr const char* kLinkProbe = "link-probe";
// cp keeps the source's modification time, as the Windows copy does: a photo keeps its date.
constexpr const char* kKeepTimes = "--preserve=timestamps";

// A directory held for what is done in it: search permission is enough where the system can
// open a directory for that alone.
#ifdef O_PATH
constexpr int kHeldDirectory = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHeldDirectory = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A file opened for reading: without waiting for a writer and without becoming the terminal.
constexpr int kReadSource = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Stops a copy at `step`: `outcome` says why, and the step gives false.
bool Fail(CopyOutcome& outcome, CopyStep step, CopyCheck check, SystemError error = 0) {
  outcome = {CopyResult::kFailed, step, check, error, {}, true};
  return false;
}

// Stops a copy at `step` for the reason that the system gave for the call that has just failed.
bool FailWithErrno(CopyOutcome& outcome, CopyStep step) {
  return Fail(outcome, step, CopyCheck::kSystemError, static_cast<SystemError>(errno));
}

// The signals that end the program: held back while a copy runs, so that the private directory
// is cleared away before the program ends by them.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    AddEndingSignals(held);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  const sigset_t& Saved() const { return saved_; }

 private:
  sigset_t saved_;
};

// The copy run, its destination and its private directory. A signal that ends the program reads
// the descriptors, the name and the identity, so they are set before its handler is.
struct CopyRunState {
  bool open = false;     // True between BeginCopyRun and EndCopyRun: the copies keep the directory.
  int destination = -1;  // The destination directory held, or -1 while there is none.
  std::string destination_path;  // The path by which it was opened, with its separator; empty
                                 // for the current directory.
  struct stat destination_identity {};
  bool descriptors_named = false;  // True when kDescriptorPaths reach the held descriptors.
  // True once a private directory here was refused because another user owns what it holds and
  // could lead a copy elsewhere: the file system won't change while the run goes on.
  bool others_own = false;
  // The private directory made, until it is removed or another put in its place.
  bool private_made = false;
  int private_directory = -1;  // Held, inside the destination; -1 while it can't be opened.
  char private_name[kPrivateNameTemplate.size() + 1] = {};
  struct stat private_identity {};  // As it stood right after it was made.
  SavedSignalActions saved_actions{};
  std::string copy_program;  // Where cp was found along PATH; empty until the first copy.
};
CopyRunState run;

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string DescriptorPath(std::string_view prefix, int fd) {
  return std::string(prefix) + std::to_string(fd);
}

// True when `prefix` followed by the number of `fd` leads to what it holds.
bool NamesDescriptor(std::string_view prefix, int fd, const struct stat& held) {
  struct stat by_path {};
  return stat(DescriptorPath(prefix, fd).c_str(), &by_path) == 0 && SameEntry(by_path, held);
}

// True when the entry under the private directory's name is still the one made.
bool PrivateDirectoryInPlace() {
  struct stat by_name {};
  return fstatat(run.destination, run.private_name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameEntry(by_name, run.private_identity);
}

// Removes the private directory from the destination, if the entry of its name is still the
// one made; one put in its place by another is left alone. 0, or the errno of a removal that
// failed. Safe in a signal handler.
int UnlinkPrivateDirectory() {
  if (!PrivateDirectoryInPlace()) return 0;
  return unlinkat(run.destination, run.private_name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// A signal that ends the program between two copies finds the private directory empty: it goes
// too. During a copy the signals are held, so it comes only after the copy is cleared away.
extern "C" void RemovePrivateDirectoryAndDie(int signal_number) {
  UnlinkPrivateDirectory();
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Removes the private directory made, and says so once, with its path, when it can't be removed:
// it would stay in the user's folder.
void LetPrivateDirectoryGo() {
  if (!run.private_made) return;
  if (int error = UnlinkPrivateDirectory(); error != 0) {
    std::string path = run.destination_path + run.private_name;
    WriteError("%s: can't remove the program's private directory: %s",
               {path, SystemReason(static_cast<SystemError>(error))});
  }
  if (run.private_directory >= 0) close(run.private_directory);
  run.private_directory = -1;
  run.private_made = false;
  RestoreEndingSignals(run.saved_actions);
}

void LetDestinationGo() {
  if (run.destination < 0) return;
  LetPrivateDirectoryGo();
  close(run.destination);
  run.destination = -1;
  run.destination_path.clear();
  run.others_own = false;
  run.copy_program.clear();
}

// `path` as it leads from the folder that the program was started in: itself when absolute. 0,
// or the errno of a current folder that can't be named.
int FromStartFolder(std::string_view path, std::string& absolute) {
  if (!path.empty() && path.front() == '/') {
    absolute = path;
    return 0;
  }
  char* current = getcwd(nullptr, 0);
  if (current == nullptr) return errno;
  absolute = std::string(current) + "/" + std::string(path);
  free(current);
  return 0;
}

// Finds cp along PATH as the shell would, from the folder that the program was started in, and
// gives its absolute path; 0, or ENOENT when there is none. cp starts inside the private
// directory, so a relative entry of PATH (an empty one is the current folder) must be read
// before that: else a cp put in the private directory, or below it, would be the one started.
int FindCopyProgram(std::string& found) {
  const char* variable = getenv("PATH");
  std::string path;
  if (variable != nullptr) {
    path = variable;
  } else {
    // Where execvp looks without PATH: the system's own default.
    path.resize(confstr(_CS_PATH, nullptr, 0));
    if (path.empty()) return ENOENT;
    confstr(_CS_PATH, path.data(), path.size());
    path.pop_back();  // Its terminating NUL.
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find(':', start), path.size());
    std::string directory = path.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) directory = ".";
    std::string candidate = directory + "/cp";
    struct stat status {};
    if (stat(candidate.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        access(candidate.c_str(), X_OK) != 0) {
      continue;
    }
    return FromStartFolder(candidate, found);
  }
  return ENOENT;
}

// Fills the X's of the name with random letters and digits.
bool RandomizeName(char* name) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kPrivateNameTemplate.size()];
  if (getentropy(random, sizeof random) != 0) return false;
  for (std::size_t i = 0; i < kPrivateNameTemplate.size(); ++i) {
    name[i] = kPrivateNameTemplate[i] == 'X' ? kLetters[random[i] % kLetters.size()]
                                             : kPrivateNameTemplate[i];
  }
  name[kPrivateNameTemplate.size()] = '\0';
  return true;
}

// True when the directory held by `directory` can hold a symbolic link, found by making one.
// A file system that keeps no owners (FAT, exFAT) holds none, and none of its entries can lead
// outside it.
bool HoldsSymbolicLinks(int directory) {
  if (symlinkat(".", directory, kLinkProbe) == 0) {
    unlinkat(directory, kLinkProbe, 0);
    return true;
  }
  return errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP;
}

// The paths of a copy as the program composed them: the target's directory and its bare name.
struct Reached {
  std::string directory;  // With its separator; empty for the current directory.
  std::string name;
};

// The source file, held open for reading while its copy is made.
struct HeldSource {
  Descriptor readable;
};

// Splits the target into its directory and its name. The system takes every name as it is, so
// a target that ends in a name is reached exactly.
bool ReachPaths(const Field& target, Reached& to, CopyOutcome& outcome) {
  std::string_view path = target.View();
  std::size_t separator = path.rfind('/');
  to.directory = path.substr(0, separator + 1);
  to.name = path.substr(separator + 1);
  if (to.name.empty()) return Fail(outcome, CopyStep::kReachPaths, CopyCheck::kNotPlainFile);
  return true;
}

// Holds the destination directory for the run. Once held, it is never opened by its path again:
// a path that leads elsewhere now fails the copy, since its free name was tested there.
bool HoldDestination(const Reached& to, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kHoldDestination;
  // Only the tests copy into a second directory in one run: it is a destination of its own.
  if (run.destination >= 0 && run.destination_path != to.directory) LetDestinationGo();
  const char* path = to.directory.empty() ? "." : to.directory.c_str();
  if (run.destination >= 0) {
    struct stat by_path {};
    if (stat(path, &by_path) != 0) return FailWithErrno(outcome, kStep);
    if (!SameEntry(by_path, run.destination_identity)) {
      return Fail(outcome, kStep, CopyCheck::kDestinationMoved);
    }
    return true;
  }
  int destination = open(path, kHeldDirectory);
  if (destination < 0) return FailWithErrno(outcome, kStep);
  if (fstat(destination, &run.destination_identity) != 0) {
    int error = errno;
    close(destination);
    return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
  }
  run.destination = destination;
  run.destination_path = to.directory;
  run.descriptors_named = NamesDescriptor(kDescriptorPaths, destination, run.destination_identity);
  return true;
}

// Makes a private directory in the held destination and holds it, unless the one made before
// is still in its place: a fresh name of its own, open to the program's user alone whatever the
// umask. From the moment it stands, it is removed again whatever the checks below find; checked
// after it is opened to be the directory made there, and not one that another put in its place.
bool MakePrivateDirectory(CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kMakePrivateDirectory;
  if (run.private_made && run.private_directory >= 0 && PrivateDirectoryInPlace()) return true;
  // Moved away or removed by another: it is no longer the program's to use or to remove.
  if (run.private_made) LetPrivateDirectoryGo();
  if (run.others_own) return Fail(outcome, kStep, CopyCheck::kOthersOwnFiles);
  bool made = false;
  for (int tries = 0; !made && tries < kPrivateNameTries; ++tries) {
    if (!RandomizeName(run.private_name)) return FailWithErrno(outcome, kStep);
    // The mode exactly, whatever the umask: cp must be able to write into it.
    mode_t umask_before = umask(0);
    made = mkdirat(run.destination, run.private_name, 0700) == 0;
    int error = errno;
    umask(umask_before);
    if (!made && error != EEXIST) {
      return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
    }
  }
  if (!made) return Fail(outcome, kStep, CopyCheck::kSystemError, EEXIST);
  // Its identity as near to its making as the system allows: what is to be removed at the end.
  if (fstatat(run.destination, run.private_name, &run.private_identity, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailWithErrno(outcome, kStep);
  }
  run.private_made = true;
  CatchEndingSignals(RemovePrivateDirectoryAndDie, run.saved_actions);

  run.private_directory = openat(run.destination, run.private_name, kHeldDirectory | O_NOFOLLOW);
  struct stat held {};
  if (run.private_directory < 0 || fstat(run.private_directory, &held) != 0) {
    int error = errno;
    LetPrivateDirectoryGo();
    return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
  }
  if (!SameEntry(held, run.private_identity) || !S_ISDIR(held.st_mode) ||
      held.st_dev != run.destination_identity.st_dev) {
    LetPrivateDirectoryGo();
    return Fail(outcome, kStep, CopyCheck::kNotOwnDirectory);
  }
  // A file system that gives every entry one owner, another user (exFAT or NTFS mounted for the
  // user at the desk): that user may write into the private directory too. Where they could put
  // a link there, cp would write through it, anywhere; where the file system holds no links,
  // nothing there leads outside it, and the copy is safe.
  if (held.st_uid != geteuid() && HoldsSymbolicLinks(run.private_directory)) {
    run.others_own = true;
    LetPrivateDirectoryGo();
    return Fail(outcome, kStep, CopyCheck::kOthersOwnFiles);
  }
  return true;
}

// Opens the file to copy for reading and makes sure that it is a regular file, so that a file
// that can't be read is named as the source, before cp starts. Where /proc names descriptors,
// the entry is looked up first and opened only through its descriptor once it is known to be a
// regular file: a device or a FIFO put in the file's place is never opened at all, so nothing
// waits and no device acts on an open.
bool OpenSource(const Field& path, HeldSource& source, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kOpenSource;
  int look_up = kReadSource;
#ifdef O_PATH
  if (run.descriptors_named) look_up = O_PATH | O_CLOEXEC;
#endif
  source.readable.Reset(open(path.CStr(), look_up));
  if (source.readable.Get() < 0) return FailWithErrno(outcome, kStep);
  struct stat status {};
  if (fstat(source.readable.Get(), &status) != 0) return FailWithErrno(outcome, kStep);
  if (!S_ISREG(status.st_mode)) return Fail(outcome, kStep, CopyCheck::kNotPlainFile);
  if (look_up == kReadSource) return true;
  // A regular file: only now opened for reading, through the descriptor looked up.
  int readable = open(DescriptorPath(kDescriptorPaths, source.readable.Get()).c_str(), kReadSource);
  int error = errno;
  source.readable.Reset(readable);
  if (readable < 0)
    return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
  return true;
}

// The path by which cp, started in the private directory, reads the source that it is passed as
// descriptor `passed`: 0, or the errno of a path that can't be composed.
int CpSourcePath(const Field& path, const HeldSource& source, int passed, std::string& cp_path) {
  if (run.descriptors_named) {
    cp_path = DescriptorPath(kDescriptorPaths, passed);
    return 0;
  }
  struct stat held {};
  if (fstat(source.readable.Get(), &held) == 0 &&
      NamesDescriptor(kDeviceDescriptorPaths, source.readable.Get(), held)) {
    cp_path = DescriptorPath(kDeviceDescriptorPaths, passed);
    return 0;
  }
  return FromStartFolder(path.View(), cp_path);
}

// Runs `cp --preserve=timestamps -- SOURCE NAME` inside the private directory and waits for it;
// the copy stands there under the target's bare name when it exited with status 0.
bool RunCopyProgram(const Field& path, const HeldSource& source, const Reached& to,
                    const sigset_t& child_mask, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kRunCopyProgram;
  posix_spawn_file_actions_t actions;
  if (int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
  }
  // Passed under its own number, which is within the descriptor limit: a dup2 onto itself only
  // lets the descriptor stay open in cp.
  int passed = source.readable.Get();
  std::string cp_source;
  pid_t child = 0;
  int started = run.copy_program.empty() ? FindCopyProgram(run.copy_program) : 0;
  if (started == 0) {
    started = posix_spawn_file_actions_addfchdir_np(&actions, run.private_directory);
  }
  if (started == 0) {
    started = posix_spawn_file_actions_adddup2(&actions, source.readable.Get(), passed);
  }
  if (started == 0) started = CpSourcePath(path, source, passed, cp_source);
  posix_spawnattr_t attributes;
  if (started == 0) started = posix_spawnattr_init(&attributes);
  if (started == 0) {
    sigset_t defaults;
    sigemptyset(&defaults);
    AddChildDefaultSignals(defaults);
    posix_spawnattr_setsigmask(&attributes, &child_mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string name = to.name;
    char* const arguments[] = {const_cast<char*>("cp"),
                               const_cast<char*>(kKeepTimes),
                               const_cast<char*>("--"),
                               cp_source.data(),
                               name.data(),
                               nullptr};
    started =
        posix_spawn(&child, run.copy_program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(started));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return FailWithErrno(outcome, kStep);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Fail(outcome, kStep, CopyCheck::kCommandFailed);
  }
  return true;
}

// Gives the finished copy in the private directory its name in the destination, unless
// something holds that name already, and only while the destination's path still leads to the
// directory held, where the name was found free.
bool MoveWithoutReplacing(const Reached& to, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kMoveToName;
  struct stat by_path {};
  if (stat(to.directory.empty() ? "." : to.directory.c_str(), &by_path) != 0 ||
      !SameEntry(by_path, run.destination_identity)) {
    return Fail(outcome, kStep, CopyCheck::kDestinationMoved);
  }
  const char* name = to.name.c_str();
  int from = run.private_directory;
  int into = run.destination;
#ifdef RENAME_NOREPLACE
  if (renameat2(from, name, into, name, RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return Fail(outcome, kStep, CopyCheck::kNameTaken);
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FailWithErrno(outcome, kStep);
#endif
  // A file system without that move: a second link is refused as well when the name is taken.
  if (linkat(from, name, into, name, 0) == 0) return true;
  if (errno == EEXIST) return Fail(outcome, kStep, CopyCheck::kNameTaken);
  // Without links either (FAT, exFAT): take the name first, then move the copy onto the empty
  // file taken.
  int reserved = openat(into, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (reserved < 0 && errno == EEXIST) return Fail(outcome, kStep, CopyCheck::kNameTaken);
  if (reserved < 0) return FailWithErrno(outcome, kStep);
  close(reserved);
  if (renameat(from, name, into, name) == 0) return true;
  int error = errno;
  unlinkat(into, name, 0);
  return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
}

// Removes what the copy left in the private directory: a copy that failed, or the second name of
// one placed by a link. The directory itself stays for the next copy of the run. What the copy
// came to stands either way, since a copy given its name is whole there; anything that can't be
// removed keeps the directory from going at the end of the run, which says so, with its path.
void ClearAway(const Reached& to) { unlinkat(run.private_directory, to.name.c_str(), 0); }

}  // namespace

void BeginCopyRun(const CopySettings&) { run.open = true; }

LeftBehind EndCopyRun() {
  run.open = false;
  LetDestinationGo();
  return {};
}

CopyOutcome RunCopyCommand(const Field& source, const Field& target) {
  FlushOutput();
  CopyOutcome outcome;
  Reached to;
  if (!ReachPaths(target, to, outcome)) return outcome;
  HeldSignals held;
  HeldSource file;
  if (HoldDestination(to, outcome) && MakePrivateDirectory(outcome)) {
    if (OpenSource(source, file, outcome) &&
        RunCopyProgram(source, file, to, held.Saved(), outcome)) {
      MoveWithoutReplacing(to, outcome);
    }
    ClearAway(to);
  }
  file.readable.Reset();
  if (!run.open) LetDestinationGo();
  return outcome;
}

// To be replaced: the copy into the held destination, through the copy by path.
CopyOutcome CopyIntoDestination(const Field& source, std::string_view name) {
  Field target;
  if (!target.Assign({HeldDestinationPath(), name})) {
    return {CopyResult::kBeyondLimit, CopyStep::kReachPaths, CopyCheck::kPathTooLong, 0, {}, true};
  }
  return RunCopyCommand(source, target);
}

void EndInterrupted() {
  EndCopyRun();
  raise(SIGINT);
  _exit(130);
}

bool InterpreterWouldChange(std::string_view) { return false; }

}  // namespace veltram
