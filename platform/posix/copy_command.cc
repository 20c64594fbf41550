// The copy command on POSIX: cp, started directly, never through a shell, so that no character
// of a name is read as anything but a name.
//
// cp writes into a private directory inside the destination held, and only a whole copy, written
// out to the medium, is then moved to its name, by a move that fails when the name is taken. So
// a file that another program puts there meanwhile is never replaced, and a copy that fails, is
// interrupted or is cut short by a power cut never leaves an empty or partial file under a name
// the user could take for a good copy.
//
// A copy takes the same steps on every system, in this order: reach the paths, hold the
// destination, make a private directory in it, open the source, run the copy program, flush the
// copy, verify it when the run asks, move it to its name without replacing, clear away. A step
// that fails says which it was and why, in the system's own error wherever the system gave one.
//
// Everything goes through descriptors and bare names, never through a path that could be renamed
// or swapped meanwhile: the destination is the one held from its answer, and before each copy and
// again before the move its path must still lead there, or the copy fails. The private directory
// is held open too; cp starts inside it, by its descriptor, and writes the copy under its bare
// name, so that its own messages name the copy as the user knows it. The source is opened and
// checked to be a regular file, and cp reads it by /proc/self/fd/N, exactly the file checked;
// without /proc by /dev/fd/N where the system has that, else by its path.
//
// The copies of one run share one private directory, made at the first copy and removed when the
// run ends: on some file systems (ext4 among them) a fresh directory for each file costs more
// than the copy of a small file itself, since the first file written into a new directory and
// the directory's removal each take a trip to the disk. The destination folder itself is written
// out to the medium once, at the end of the run, so that the names given stay after a power cut.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "platform/compare_blocks.h"
#include "platform/platform.h"
#include "platform/posix/copy_program.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/held_destination.h"
#include "platform/standard_streams.h"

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
// How much of a copy is written out to the medium at a time, so that the progress of a long
// flush can be shown and an interruption taken between two pieces. A smaller copy is written out
// in one go.
constexpr off_t kFlushPiece = 8 * 1024 * 1024;

// A directory held for what is done in it: search permission is enough where the system can
// open a directory for that alone.
#ifdef O_PATH
constexpr int kHeldDirectory = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHeldDirectory = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
// A directory opened so that it can be written out to the medium: fsync takes no other.
constexpr int kReadableDirectory = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A file opened for reading: without waiting for a writer and without becoming the terminal.
constexpr int kReadSource = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Stops a copy at `step`: `outcome` says why, and the step gives false.
bool Fail(CopyOutcome& outcome, CopyStep step, CopyCheck check, SystemError error = 0) {
  LeftBehind left = std::move(outcome.left_behind);
  outcome = {CopyResult::kFailed, step, check, error, std::move(left), true, 0};
  return false;
}

// Stops a copy at `step` for the reason that the system gave for the call that has just failed.
bool FailWithErrno(CopyOutcome& outcome, CopyStep step) {
  return Fail(outcome, step, CopyCheck::kSystemError, static_cast<SystemError>(errno));
}

// Stops a copy at `step` because a signal that ends the program came while it was taken: what it
// made is cleared away, and the signal stays held until EndInterrupted.
bool Interrupt(CopyOutcome& outcome, CopyStep step) {
  Fail(outcome, step, CopyCheck::kInterrupted);
  outcome.result = CopyResult::kInterrupted;
  return false;
}

// The signals that end the program: held back while a copy runs, so that what the copy made is
// cleared away before the program ends by them. Held on past the copy when it was interrupted,
// so that the caller can say so before the program ends.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    AddEndingSignals(held);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~HeldSignals() {
    if (!kept_) sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  const sigset_t& Saved() const { return saved_; }
  void KeepHeld() { kept_ = true; }

 private:
  sigset_t saved_;
  bool kept_ = false;
};

// The copy run, its destination and its private directory. A signal that ends the program reads
// the descriptors, the name and the identity, so they are set before its handler is.
struct CopyRunState {
  bool open = false;  // True between BeginCopyRun and EndCopyRun: the copies keep the directory.
  CopySettings settings;
  // True once the copies use the destination held, until the run ends or another is held.
  bool holding = false;
  std::string destination_path;  // As held, with its separator; empty for the current directory.
  struct stat destination_identity {};
  bool descriptors_named = false;  // True when kDescriptorPaths reach the held descriptors.
  // True once a private directory here was refused because another user owns what it holds and
  // could lead a copy elsewhere: the file system won't change while the run goes on.
  bool others_own = false;
  // The private directory made, until it is removed or another put in its place.
  bool private_made = false;
  int private_directory = -1;  // Held for reading, inside the destination; -1 while none is.
  char private_name[kPrivateNameTemplate.size() + 1] = {};
  struct stat private_identity {};  // As it stood right after it was made.
  SavedSignalActions saved_actions{};
  std::string copy_program;   // Where cp was found along PATH; empty until the first copy.
  bool named = false;         // A copy took its name since the folder was last written out.
  SystemError unflushed = 0;  // Why the folder's names could not be written out, once they can't.
  int interruption = 0;       // The signal that interrupted the last copy, held until the end.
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

// The descriptor of the destination that the copies took, while it is still the one held; -1
// once another is held or none is. Safe in a signal handler.
int TakenDestination() {
  if (!run.holding || HeldDestination() < 0 ||
      !SameEntry(HeldDestinationIdentity(), run.destination_identity) ||
      HeldDestinationPath() != run.destination_path) {
    return -1;
  }
  return HeldDestination();
}

// True when the entry under the private directory's name in `destination` is still the one
// made.
bool PrivateDirectoryInPlace(int destination) {
  struct stat by_name {};
  return fstatat(destination, run.private_name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameEntry(by_name, run.private_identity);
}

// Removes the private directory from `destination`, if the entry of its name is still the one
// made; one put in its place by another is left alone. 0, or the errno of a removal that
// failed. Safe in a signal handler.
int UnlinkPrivateDirectory(int destination) {
  if (!PrivateDirectoryInPlace(destination)) return 0;
  return unlinkat(destination, run.private_name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Writes the entries of the folder `destination` out to the medium: the names given and the
// private directory's removal. Where the user may not read the folder, which fsync needs, the
// file system is written out whole, through the private directory. 0, or the system's reason.
// Safe in a signal handler.
int FlushDestinationFolder(int destination) {
  int readable = openat(destination, ".", kReadableDirectory);
  if (readable < 0 && errno == EACCES && run.private_directory >= 0) {
    return syncfs(run.private_directory) == 0 ? 0 : errno;
  }
  if (readable < 0) return errno;
  int error = fsync(readable) == 0 ? 0 : errno;
  close(readable);
  return error;
}

// A signal that ends the program between two copies finds the private directory empty: it goes
// too, and the names given so far are written out. During a copy the signals are held, so it
// comes only after the copy is cleared away.
extern "C" void RemovePrivateDirectoryAndDie(int signal_number) {
  if (int destination = TakenDestination(); destination >= 0) {
    UnlinkPrivateDirectory(destination);
    if (run.named) FlushDestinationFolder(destination);
  }
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Writes out the names given in `destination` since it was last written out; the first failure
// is kept for the end of the run.
void FlushNames(int destination) {
  if (!run.named) return;
  run.named = false;
  if (int error = FlushDestinationFolder(destination); error != 0 && run.unflushed == 0) {
    run.unflushed = static_cast<SystemError>(error);
  }
}

// Removes the private directory made and writes the folder out; what can't be removed is given
// back, with its path, to be said: it would stay in the user's folder. Once another folder is
// held, the one that holds the private directory is reached from it, and only while it is still
// the destination that the copies took.
LeftBehind LetPrivateDirectoryGo() {
  LeftBehind left;
  Descriptor parent;
  int destination = TakenDestination();
  if (destination < 0 && run.private_directory >= 0) {
    parent.Reset(openat(run.private_directory, "..", kHeldDirectory));
    struct stat identity {};
    if (parent.Get() >= 0 && fstat(parent.Get(), &identity) == 0 &&
        SameEntry(identity, run.destination_identity)) {
      destination = parent.Get();
    }
  }
  if (destination < 0) {
    run.named = false;
  } else if (run.private_made) {
    if (int error = UnlinkPrivateDirectory(destination); error != 0) {
      left = {run.destination_path + run.private_name, static_cast<SystemError>(error), 0};
    }
  }
  // Written out after the removal, so that it does not come back after a power cut either.
  if (destination >= 0) FlushNames(destination);
  if (!run.private_made) return left;
  if (run.private_directory >= 0) close(run.private_directory);
  run.private_directory = -1;
  run.private_made = false;
  RestoreEndingSignals(run.saved_actions);
  return left;
}

// Lets the copy command's hold on the destination go; what could not be cleared away, or
// written out, is given back.
LeftBehind LetDestinationGo() {
  if (!run.holding) return {};
  LeftBehind left = LetPrivateDirectoryGo();
  left.unflushed = run.unflushed;
  run.holding = false;
  run.destination_path.clear();
  run.others_own = false;
  run.copy_program.clear();
  run.unflushed = 0;
  return left;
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
    // An empty entry is the current folder.
    std::string directory = end == start ? std::string(".") : path.substr(start, end - start);
    start = end + 1;
    std::string candidate = directory + "/cp";
    struct stat status {};
    if (stat(candidate.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        access(candidate.c_str(), X_OK) != 0) {
      continue;
    }
    // A relative entry that can't be resolved, the current folder gone, leads to no program.
    if (FromStartFolder(candidate, found) == 0) return 0;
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

// The source file, held open for reading while its copy is made, and what it was when opened.
struct HeldSource {
  Descriptor readable;
  struct stat status {};
};

// The copy in the private directory, held open from the end of the copy program to its move.
struct HeldCopy {
  Descriptor file;
  std::uint64_t size = 0;
};

// A name is reached exactly when it is one entry's name: not empty, no separator, not "." or
// "..", and within what the file system takes for a name.
bool ReachPaths(std::string_view name, CopyOutcome& outcome) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return Fail(outcome, CopyStep::kReachPaths, CopyCheck::kNotPlainFile);
  }
  if (name.size() > NAME_MAX) {
    Fail(outcome, CopyStep::kReachPaths, CopyCheck::kPathTooLong);
    outcome.result = CopyResult::kBeyondLimit;
    return false;
  }
  return true;
}

// Takes the destination held for the copy, once its path is known still to lead there: every
// free name was tested in the folder held, and a path that leads elsewhere now fails the copy.
// A folder held anew (the tests copy into more than one) is a destination of its own: what the
// copies made in the one before is cleared away first.
bool HoldDestination(CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kHoldDestination;
  if (run.holding && TakenDestination() < 0) outcome.left_behind = LetDestinationGo();
  int held = HeldDestination();
  if (held < 0) return Fail(outcome, kStep, CopyCheck::kSystemError, EBADF);
  if (!DestinationInPlace()) return Fail(outcome, kStep, CopyCheck::kDestinationMoved);
  if (run.holding) return true;
  run.holding = true;
  run.destination_identity = HeldDestinationIdentity();
  run.destination_path = HeldDestinationPath();
  run.descriptors_named = NamesDescriptor(kDescriptorPaths, held, run.destination_identity);
  return true;
}

// Makes a private directory in the held destination and holds it, unless the one made before
// is still in its place: a fresh name of its own, open to the program's user alone whatever the
// umask. From the moment it stands, it is removed again whatever the checks below find; checked
// after it is opened to be the directory made there, and not one that another put in its place.
bool MakePrivateDirectory(CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kMakePrivateDirectory;
  if (run.private_made && run.private_directory >= 0 &&
      PrivateDirectoryInPlace(TakenDestination())) {
    return true;
  }
  // Moved away or removed by another: it is no longer the program's to use or to remove.
  if (run.private_made) outcome.left_behind = LetPrivateDirectoryGo();
  if (run.others_own) return Fail(outcome, kStep, CopyCheck::kOthersOwnFiles);
  bool made = false;
  for (int tries = 0; !made && tries < kPrivateNameTries; ++tries) {
    if (!RandomizeName(run.private_name)) return FailWithErrno(outcome, kStep);
    // The mode exactly, whatever the umask: cp must be able to write into it.
    mode_t umask_before = umask(0);
    made = mkdirat(TakenDestination(), run.private_name, 0700) == 0;
    int error = errno;
    umask(umask_before);
    if (!made && error != EEXIST) {
      return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
    }
  }
  if (!made) return Fail(outcome, kStep, CopyCheck::kSystemError, EEXIST);
  // Its identity as near to its making as the system allows: what is to be removed at the end.
  if (fstatat(TakenDestination(), run.private_name, &run.private_identity, AT_SYMLINK_NOFOLLOW) !=
      0) {
    return FailWithErrno(outcome, kStep);
  }
  run.private_made = true;
  CatchEndingSignals(RemovePrivateDirectoryAndDie, run.saved_actions);

  run.private_directory =
      openat(TakenDestination(), run.private_name, kReadableDirectory | O_NOFOLLOW);
  struct stat held {};
  if (run.private_directory < 0 || fstat(run.private_directory, &held) != 0) {
    int error = errno;
    outcome.left_behind = LetPrivateDirectoryGo();
    return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
  }
  if (!SameEntry(held, run.private_identity) || !S_ISDIR(held.st_mode) ||
      held.st_dev != run.destination_identity.st_dev) {
    outcome.left_behind = LetPrivateDirectoryGo();
    return Fail(outcome, kStep, CopyCheck::kNotOwnDirectory);
  }
  // A file system that gives every entry one owner, another user (exFAT or NTFS mounted for the
  // user at the desk): that user may write into the private directory too. Where they could put
  // a link there, cp would write through it, anywhere; where the file system holds no links,
  // nothing there leads outside it, and the copy is safe.
  if (held.st_uid != geteuid() && HoldsSymbolicLinks(run.private_directory)) {
    run.others_own = true;
    outcome.left_behind = LetPrivateDirectoryGo();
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
  if (fstat(source.readable.Get(), &source.status) != 0) return FailWithErrno(outcome, kStep);
  if (!S_ISREG(source.status.st_mode)) return Fail(outcome, kStep, CopyCheck::kNotPlainFile);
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
  if (NamesDescriptor(kDeviceDescriptorPaths, source.readable.Get(), source.status)) {
    cp_path = DescriptorPath(kDeviceDescriptorPaths, passed);
    return 0;
  }
  return FromStartFolder(path.View(), cp_path);
}

// Gives the copy its source's access and modification times, as cp would have kept them: a
// photo keeps its date. A file system that refuses (one mounted for another user) keeps the
// copy all the same, and the outcome says that the times were not kept.
void KeepTimes(const HeldSource& source, const HeldCopy& copy, CopyOutcome& outcome) {
  const struct timespec times[2] = {source.status.st_atim, source.status.st_mtim};
  if (futimens(copy.file.Get(), times) != 0) outcome.times_kept = false;
}

// Runs `cp -- SOURCE NAME` inside the private directory and waits for it, then takes the copy
// that it made there: a regular file of the source's size. cp is not asked to keep the times,
// since a file system that lets the user write a file but not set its times (FAT or exFAT
// mounted for another user) would fail the whole copy; the times are set on the copy afterwards.
bool RunCopyProgram(const Field& path, const HeldSource& source, std::string_view name,
                    const sigset_t& child_mask, CopyProgress& progress, HeldCopy& copy,
                    CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kRunCopyProgram;
  if (run.copy_program.empty()) {
    int error = FindCopyProgram(run.copy_program);
    if (error == ENOENT) return Fail(outcome, kStep, CopyCheck::kNoCopyProgram);
    if (error != 0) {
      return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
    }
  }
  int passed = source.readable.Get();
  std::string cp_source;
  if (int error = CpSourcePath(path, source, passed, cp_source); error != 0) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
  }
  std::string bare(name);
  ProgramEnd end = RunProgram(run.copy_program, {"cp", "--", cp_source, bare},
                              run.private_directory, passed, child_mask, bare.c_str(), progress);
  if (end.signal_pending != 0) {
    run.interruption = end.signal_pending;
    return Interrupt(outcome, kStep);
  }
  if (!end.started || end.error != 0) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, end.error);
  }
  if (!end.succeeded) return Fail(outcome, kStep, CopyCheck::kCommandFailed);
  copy.file.Reset(openat(run.private_directory, bare.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (copy.file.Get() < 0) return FailWithErrno(outcome, kStep);
  struct stat made {};
  struct stat now {};
  if (fstat(copy.file.Get(), &made) != 0 || fstat(source.readable.Get(), &now) != 0) {
    return FailWithErrno(outcome, kStep);
  }
  // A second link would let whoever made it reach the copy elsewhere; some file systems give no
  // count of links at all (0), and that is no second link.
  if (!S_ISREG(made.st_mode) || made.st_nlink > 1) {
    return Fail(outcome, kStep, CopyCheck::kNotPlainFile);
  }
  if (made.st_size != now.st_size) return Fail(outcome, kStep, CopyCheck::kCopyIncomplete);
  copy.size = static_cast<std::uint64_t>(made.st_size);
  KeepTimes(source, copy, outcome);
  return true;
}

// Writes the copy out to the medium before it may take its name. A long copy's writing is started
// whole, so that the medium is kept busy, and then awaited piece by piece, so that its progress
// goes on and an interruption is taken between pieces; the last fsync writes out what the pieces
// leave, the copy's size and times among it.
bool FlushCopy(const HeldCopy& copy, CopyProgress& progress, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kFlushCopy;
  off_t size = static_cast<off_t>(copy.size);
  if (size > kFlushPiece) sync_file_range(copy.file.Get(), 0, size, SYNC_FILE_RANGE_WRITE);
  for (off_t flushed = 0; size > kFlushPiece && flushed < size;) {
    if (int signal_number = PendingEndingSignal(); signal_number != 0) {
      run.interruption = signal_number;
      return Interrupt(outcome, kStep);
    }
    off_t piece = std::min(kFlushPiece, size - flushed);
    if (sync_file_range(copy.file.Get(), flushed, piece,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
      break;  // A file system without it: fsync writes it all out below.
    }
    flushed += piece;
    progress.Update(copy.size, static_cast<std::uint64_t>(flushed));
  }
  while (fsync(copy.file.Get()) != 0) {
    if (errno != EINTR) return FailWithErrno(outcome, kStep);
  }
  progress.Update(copy.size, copy.size);
  return true;
}

// One file read from its start for the comparison, a block at a time.
struct ReadBack {
  int file;
  off_t offset = 0;
};

// Fills `block` from `file` unless it ends first: the count read, or -1 on an error.
long ReadBackBlock(ReadBack* file, char* block, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t count = pread(file->file, block + filled, size - filled, file->offset);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return -1;
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
    file->offset += count;
  }
  return static_cast<long>(filled);
}

// Reads the copy back from the medium, its cached pages dropped first (clean since the flush,
// they go), and compares it with its source byte for byte, in blocks of a fixed size: a copy
// that the medium spoiled never takes its name.
bool VerifyCopy(const HeldSource& source, const HeldCopy& copy, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kVerifyCopy;
  if (int error = posix_fadvise(copy.file.Get(), 0, 0, POSIX_FADV_DONTNEED); error != 0) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
  }
  ReadBack original{source.readable.Get()};
  ReadBack made{copy.file.Get()};
  Comparison compared = CompareBlocks(&original, &made, ReadBackBlock);
  if (compared.sameness == Sameness::kSame) return true;
  if (compared.sameness == Sameness::kFailed) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, compared.failure.error);
  }
  return Fail(outcome, kStep, CopyCheck::kCopyDiffers);
}

// Gives the finished copy in the private directory its name in the destination, unless
// something holds that name already, and only while the destination's path still leads to the
// directory held, where the name was found free.
bool MoveWithoutReplacing(std::string_view bare, const HeldCopy& copy, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kMoveToName;
  if (!DestinationInPlace()) return Fail(outcome, kStep, CopyCheck::kDestinationMoved);
  std::string owned(bare);
  const char* name = owned.c_str();
  int from = run.private_directory;
  int into = TakenDestination();
#ifdef RENAME_NOREPLACE
  if (renameat2(from, name, into, name, RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return Fail(outcome, kStep, CopyCheck::kNameTaken);
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FailWithErrno(outcome, kStep);
#endif
  // A file system without that move: a second link is refused as well when the name is taken.
  if (linkat(from, name, into, name, 0) == 0) return true;
  if (errno == EEXIST) return Fail(outcome, kStep, CopyCheck::kNameTaken);
  // Without links either (exFAT through FUSE): the name is taken by an empty file first, and the
  // copy moved onto it. Until the move, a kill or a power cut leaves that empty file under the
  // name, so nothing stands between the two steps: the copy is written out already, and the
  // folder is written out right after.
  int reserved = openat(into, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (reserved < 0 && errno == EEXIST) return Fail(outcome, kStep, CopyCheck::kNameTaken);
  if (reserved < 0) return FailWithErrno(outcome, kStep);
  // Closed before the move: a file system in user space hides, rather than removes, a file that
  // is still open when another is moved onto it.
  close(reserved);
  if (renameat(from, name, into, name) != 0) {
    int error = errno;
    unlinkat(into, name, 0);
    return Fail(outcome, kStep, CopyCheck::kSystemError, static_cast<SystemError>(error));
  }
  // Such a file system writes its folders out when one of its files is; the folder too where it
  // can, at once, since an empty file under the name may be what reached the medium so far.
  if (fsync(copy.file.Get()) != 0 && run.unflushed == 0) {
    run.unflushed = static_cast<SystemError>(errno);
  }
  run.named = true;
  FlushNames(into);
  return true;
}

// Removes what the copy left in the private directory: a copy that failed or was interrupted,
// or the second name of one placed by a link. The directory itself stays for the next copy of
// the run. What the copy came to stands either way, since a copy given its name is whole there;
// anything that can't be removed keeps the directory from going at the end of the run, which
// gives back its path.
void ClearAway(std::string_view name) {
  std::string bare(name);
  unlinkat(run.private_directory, bare.c_str(), 0);
}

}  // namespace

void BeginCopyRun(const CopySettings& settings) {
  run.open = true;
  run.settings = settings;
  run.interruption = 0;
}

LeftBehind EndCopyRun() {
  run.open = false;
  run.settings = {};
  LeftBehind left = LetDestinationGo();
  LetHeldDestinationGo();
  return left;
}

CopyOutcome RunCopyCommand(const Field& source, std::string_view name) {
  FlushOutput();
  CopyOutcome outcome;
  if (!ReachPaths(name, outcome)) return outcome;
  HeldSignals held;
  if (HoldDestination(outcome) && MakePrivateDirectory(outcome)) {
    HeldSource file;
    HeldCopy copy;
    if (OpenSource(source, file, outcome)) {
      CopyProgress shown(static_cast<std::uint64_t>(file.status.st_size), Now());
      bool made = RunCopyProgram(source, file, name, held.Saved(), shown, copy, outcome) &&
                  FlushCopy(copy, shown, outcome);
      shown.Erase();
      if (made && run.settings.verify) made = VerifyCopy(file, copy, outcome);
      // The last moment at which an interruption keeps the copy from its name.
      if (int signal_number = made ? PendingEndingSignal() : 0; signal_number != 0) {
        run.interruption = signal_number;
        made = Interrupt(outcome, CopyStep::kMoveToName);
      }
      if (made && MoveWithoutReplacing(name, copy, outcome)) {
        run.named = true;
        outcome.bytes = copy.size;
      }
    }
    ClearAway(name);
  }
  if (outcome.result == CopyResult::kInterrupted) held.KeepHeld();
  if (!run.open) {
    LeftBehind left = LetDestinationGo();
    if (!left.Empty()) outcome.left_behind = left;
    if (left.unflushed != 0) outcome.left_behind.unflushed = left.unflushed;
  }
  return outcome;
}

void EndInterrupted() {
  int signal_number = run.interruption != 0 ? run.interruption : SIGINT;
  EndCopyRun();
  FlushOutput();
  if (OutputLost()) WriteStandardErrorBytes(kOutputLostMessage);
  // Ended by the signal itself, at its default action, so that whoever started the program sees
  // the system's own status for it.
  ::signal(signal_number, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  _exit(128 + signal_number);
}

bool InterpreterWouldChange(std::string_view) { return false; }

}  // namespace veltram
