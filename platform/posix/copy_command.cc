// The copy command on POSIX: cp, started directly, never through a shell, so that no character
// of a name is read as anything but a name.
//
// cp writes into a private directory beside the target, and only a whole copy is then moved to
// the target's name, by a move that fails when the name is taken. So a file that another program
// puts there meanwhile is never replaced, and a copy that fails or is interrupted never leaves a
// partial file under a name the user could take for a good copy.
//
// Everything after the program's checks goes through descriptors, never through a path that
// could be renamed or swapped meanwhile: the destination directory and the private directory
// are held open, each source is opened and checked to be a regular file, and cp is given
// /proc/self/fd/N paths of the very descriptors checked, so that it reads exactly the file
// checked and writes exactly into the directory made. Without /proc, cp is started inside the
// private directory by its descriptor and writes to a bare name; it then reads the source by
// /dev/fd/N where the system has that, else by its path.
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

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/ending_signals.h"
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

// A directory held for what is done in it: search permission is enough where the system can
// open a directory for that alone.
#ifdef O_PATH
constexpr int kHeldDirectory = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHeldDirectory = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A descriptor, closed at the end of its scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }

 private:
  int fd_;
};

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

// The copy run and its private directory. A signal that ends the program reads the descriptors,
// the name and the identity, so they are set before its handler is.
struct CopyRunState {
  bool open = false;     // True between BeginCopyRun and EndCopyRun: the copies keep the directory.
  int destination = -1;  // The destination directory held, or -1 while there is none.
  std::string destination_path;  // The path by which it was opened; empty for the current one.
  struct stat destination_identity {};
  bool destination_has_links = true;  // False where its file system can hold no symbolic link.
  int private_directory = -1;         // The private directory held, inside the destination.
  char private_name[kPrivateNameTemplate.size() + 1] = {};
  struct stat private_identity {};  // The private directory as it was made.
  bool descriptors_named = false;   // True when kDescriptorPaths reach the held descriptors.
  SavedSignalActions saved_actions{};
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

// True when the destination path still leads to the directory held: a directory put in its
// place, or the held one moved elsewhere, takes no copy, since the free name was found by path.
bool DestinationInPlace() {
  struct stat by_path {};
  return stat(run.destination_path.empty() ? "." : run.destination_path.c_str(), &by_path) == 0 &&
         SameEntry(by_path, run.destination_identity);
}

// Removes the private directory from the destination, if the entry of its name is still the
// one made; one put in its place by another is left alone. Safe in a signal handler.
void UnlinkPrivateDirectory() {
  struct stat by_name {};
  if (fstatat(run.destination, run.private_name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameEntry(by_name, run.private_identity)) {
    unlinkat(run.destination, run.private_name, AT_REMOVEDIR);
  }
}

// A signal that ends the program between two copies finds the private directory empty: it goes
// too. During a copy the signals are held, so it comes only after the copy is cleared away.
extern "C" void RemovePrivateDirectoryAndDie(int signal_number) {
  UnlinkPrivateDirectory();
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void ClosePrivateDirectory() {
  if (run.destination < 0) return;
  if (run.private_directory >= 0) {
    UnlinkPrivateDirectory();
    close(run.private_directory);
    run.private_directory = -1;
    RestoreEndingSignals(run.saved_actions);
  }
  close(run.destination);
  run.destination = -1;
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

// True when `entry` is a directory that the program could have made as its private directory
// in the held destination: on the destination's file system, and owned by the program's user.
// A file system that keeps no owners (FAT) gives every entry one owner, whoever made it; it
// holds no symbolic links either, so a directory put in the place of the one made could lead
// a copy nowhere but into the destination's own file system, where the copy is moved anyway.
bool OwnPrivateDirectory(const struct stat& entry) {
  return S_ISDIR(entry.st_mode) && entry.st_dev == run.destination_identity.st_dev &&
         (entry.st_uid == geteuid() || !run.destination_has_links);
}

// Makes a private directory in the held destination and holds it: a fresh name of its own,
// open to the program's user alone, checked after it is opened to be the directory made there
// and not one that another put in its place meanwhile.
bool MakePrivateDirectory() {
  bool made = false;
  for (int tries = 0; !made && tries < kPrivateNameTries; ++tries) {
    if (!RandomizeName(run.private_name)) return false;
    made = mkdirat(run.destination, run.private_name, 0700) == 0;
    if (!made && errno != EEXIST) return false;
  }
  if (!made) return false;
  int held = openat(run.destination, run.private_name, kHeldDirectory | O_NOFOLLOW);
  struct stat identity {};
  if (held < 0 || fstat(held, &identity) != 0 || !OwnPrivateDirectory(identity)) {
    if (held >= 0) close(held);
    // The directory made goes, if it is still there; one that another put in its place stays.
    struct stat by_name {};
    if (fstatat(run.destination, run.private_name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
        OwnPrivateDirectory(by_name)) {
      unlinkat(run.destination, run.private_name, AT_REMOVEDIR);
    }
    return false;
  }
  run.private_directory = held;
  run.private_identity = identity;
  run.descriptors_named = NamesDescriptor(kDescriptorPaths, held, identity);
  CatchEndingSignals(RemovePrivateDirectoryAndDie, run.saved_actions);
  return true;
}

// Makes sure that a private directory stands held in `directory`, ready for a copy; false when
// none can be made.
bool PrivateDirectoryReady(const std::string& directory) {
  if (run.private_directory >= 0 && directory == run.destination_path && DestinationInPlace()) {
    return true;
  }
  ClosePrivateDirectory();
  int destination = open(directory.empty() ? "." : directory.c_str(), kHeldDirectory);
  if (destination < 0) return false;
  run.destination = destination;
  run.destination_path = directory;
  run.destination_has_links = fpathconf(destination, _PC_2_SYMLINKS) != 0;
  if (fstat(destination, &run.destination_identity) != 0 || !MakePrivateDirectory()) {
    ClosePrivateDirectory();
    return false;
  }
  return true;
}

// Opens the file to copy and makes sure that it is a regular file; -1 when it is not. Where cp
// can be given the descriptor, the entry is only looked up, not opened: a device or a FIFO put
// in the file's place is never opened at all, so nothing waits and no device acts on an open.
// Elsewhere it is opened for reading, without waiting and without becoming the terminal.
int OpenSource(const char* path) {
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#ifdef O_PATH
  if (run.descriptors_named) flags = O_PATH | O_CLOEXEC;
#endif
  int source = open(path, flags);
  struct stat status {};
  if (source >= 0 && (fstat(source, &status) != 0 || !S_ISREG(status.st_mode))) {
    close(source);
    return -1;
  }
  return source;
}

// The paths by which cp reaches the source and the copy, and the file actions that pass it the
// descriptors they need.
struct CpPaths {
  std::string source;
  std::string copy;
};

bool PrepareCpPaths(const char* source_path, int source, const std::string& name,
                    posix_spawn_file_actions_t& actions, CpPaths& paths) {
  // Numbers above both descriptors, so that neither is overwritten before it is passed on.
  int passed_source = std::max(source, run.private_directory) + 1;
  int passed_private = passed_source + 1;
  if (posix_spawn_file_actions_adddup2(&actions, source, passed_source) != 0) return false;
  if (run.descriptors_named) {
    paths.source = DescriptorPath(kDescriptorPaths, passed_source);
    paths.copy = DescriptorPath(kDescriptorPaths, passed_private) + "/" + name;
    return posix_spawn_file_actions_adddup2(&actions, run.private_directory, passed_private) == 0;
  }
  // Without /proc: cp starts in the private directory and writes a bare name there.
  if (posix_spawn_file_actions_addfchdir_np(&actions, run.private_directory) != 0) return false;
  paths.copy = name;
  struct stat held {};
  if (fstat(source, &held) == 0 && NamesDescriptor(kDeviceDescriptorPaths, source, held)) {
    paths.source = DescriptorPath(kDeviceDescriptorPaths, passed_source);
  } else if (source_path[0] == '/') {
    paths.source = source_path;
  } else {
    char* current = getcwd(nullptr, 0);
    if (current == nullptr) return false;
    paths.source = std::string(current) + "/" + source_path;
    free(current);
  }
  return true;
}

// Runs `cp -- SOURCE COPY` for the source held by `source` and the copy `name` in the private
// directory, and waits for it; true when it exited with status 0.
bool RunCp(const char* source_path, int source, const std::string& name,
           const sigset_t& child_mask) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  CpPaths paths;
  pid_t child = 0;
  int started = -1;
  if (PrepareCpPaths(source_path, source, name, actions, paths)) {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) == 0) {
      sigset_t defaults;
      sigemptyset(&defaults);
      AddChildDefaultSignals(defaults);
      posix_spawnattr_setsigmask(&attributes, &child_mask);
      posix_spawnattr_setsigdefault(&attributes, &defaults);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
      char* const arguments[] = {const_cast<char*>("cp"), const_cast<char*>("--"),
                                 paths.source.data(), paths.copy.data(), nullptr};
      started = posix_spawnp(&child, "cp", &actions, &attributes, arguments, environ);
      posix_spawnattr_destroy(&attributes);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives the finished copy `name` in the private directory that name in the destination, unless
// something holds that name already.
bool MoveWithoutReplacing(const char* name) {
  int from = run.private_directory;
  int to = run.destination;
#ifdef RENAME_NOREPLACE
  if (renameat2(from, name, to, name, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // A file system without that move: a second link is refused as well when the name is taken.
  if (linkat(from, name, to, name, 0) == 0) return true;
  if (errno == EEXIST) return false;
  // Without links either: take the name first, then move the copy onto the empty file taken.
  int reserved = openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (reserved < 0) return false;
  close(reserved);
  if (renameat(from, name, to, name) == 0) return true;
  unlinkat(to, name, 0);
  return false;
}

}  // namespace

// The copy, without its reasons yet.
static CopyResult CopyFile(const Field& source_field, const Field& target_field) {
  FlushOutput();
  std::string_view target = target_field.View();
  std::size_t separator = target.rfind('/');
  std::string directory(target.substr(0, separator + 1));  // Empty when there is none.
  std::string name(target.substr(separator + 1));

  HeldSignals held;
  if (!PrivateDirectoryReady(directory)) return CopyResult::kFailed;
  Descriptor source(OpenSource(source_field.CStr()));
  if (source.Get() < 0) {
    if (!run.open) ClosePrivateDirectory();
    return CopyResult::kFailed;
  }
  bool placed = RunCp(source_field.CStr(), source.Get(), name, held.Saved()) &&
                DestinationInPlace() && MoveWithoutReplacing(name.c_str());
  unlinkat(run.private_directory, name.c_str(), 0);
  // After a failure the next copy starts from a fresh directory, in case this one was taken away.
  if (!placed || !run.open) ClosePrivateDirectory();
  return placed ? CopyResult::kCopied : CopyResult::kFailed;
}

void BeginCopyRun() { run.open = true; }

void EndCopyRun() {
  run.open = false;
  ClosePrivateDirectory();
}

CopyOutcome RunCopyCommand(const Field& source, const Field& target) {
  CopyOutcome outcome;
  outcome.result = CopyFile(source, target);
  if (outcome.result != CopyResult::kCopied) outcome.step = CopyStep::kRunCopyProgram;
  return outcome;
}

}  // namespace veltram
