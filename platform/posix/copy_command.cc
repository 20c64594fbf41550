// The copy command on POSIX: cp, started directly, never through a shell, so that no character
// of a name is read as anything but a name.
//
// cp writes into a private directory beside the target, and only a whole copy is then moved to
// the target's name, by a move that fails when the name is taken. So a file that another program
// puts there meanwhile is never replaced, and a copy that fails or is interrupted never leaves a
// partial file under a name the user could take for a good copy.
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/ending_signals.h"
#include "platform/standard_streams.h"

extern char** environ;

namespace veltram {

namespace {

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

// The private directory of the copies: the destination directory held open (-1 while there is
// none), the path by which it was opened, the private directory's name in it and its path for
// the copy command. A signal that ends the program needs the first and the third.
int WorkFolder = -1;
std::string WorkParent;
char WorkName[] = ".veltram-XXXXXX";
std::string WorkPath;
bool Shared = false;  // True while a run goes on: its copies keep the directory.

SavedSignalActions SavedActions;

// A signal that ends the program between two copies finds the private directory empty: it goes
// too. During a copy the signals are held, so it comes only after the copy is cleared away.
extern "C" void RemoveWorkDirectoryAndDie(int signal_number) {
  unlinkat(WorkFolder, WorkName, AT_REMOVEDIR);
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void RemoveWorkDirectory() {
  if (WorkFolder < 0) return;
  unlinkat(WorkFolder, WorkName, AT_REMOVEDIR);
  close(WorkFolder);
  WorkFolder = -1;
  RestoreEndingSignals(SavedActions);
}

// True when the private directory that the copy command reaches by its path is the one in the
// destination directory held open: a directory put in the other's place meanwhile gets no copy.
bool WorkDirectoryInPlace() {
  struct stat by_path {};
  struct stat held_open {};
  return stat(WorkPath.c_str(), &by_path) == 0 &&
         fstatat(WorkFolder, WorkName, &held_open, AT_SYMLINK_NOFOLLOW) == 0 &&
         by_path.st_dev == held_open.st_dev && by_path.st_ino == held_open.st_ino;
}

// Makes sure that a private directory stands in `directory`, ready for a copy; false when none
// can be made.
bool MakeWorkDirectory(const std::string& directory) {
  if (WorkFolder >= 0 && directory == WorkParent) {
    if (WorkDirectoryInPlace()) return true;
    RemoveWorkDirectory();
    return false;
  }
  RemoveWorkDirectory();
  // The destination directory is held open, and the copy is moved and the private directory
  // cleared away within it: when the directory is renamed meanwhile, nothing stays behind in it.
  int folder =
      open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  WorkPath = directory + ".veltram-XXXXXX";
  if (mkdtemp(WorkPath.data()) == nullptr) {
    close(folder);
    return false;
  }
  WorkFolder = folder;
  WorkParent = directory;
  WorkPath.copy(WorkName, sizeof WorkName - 1, directory.size());
  if (!WorkDirectoryInPlace()) {
    rmdir(WorkPath.c_str());
    close(WorkFolder);
    WorkFolder = -1;
    return false;
  }
  CatchEndingSignals(RemoveWorkDirectoryAndDie, SavedActions);
  return true;
}

// Runs `cp -- source target` and waits for it; true when it exited with status 0.
bool RunCp(const char* source, const char* target, const sigset_t& child_mask) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  posix_spawnattr_setsigmask(&attributes, &child_mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  char* const arguments[] = {const_cast<char*>("cp"), const_cast<char*>("--"),
                             const_cast<char*>(source), const_cast<char*>(target), nullptr};
  pid_t child = 0;
  int started = posix_spawnp(&child, "cp", nullptr, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives the finished copy at `copy` the name `target`, both inside `folder`, unless something
// holds that name already.
bool MoveWithoutReplacing(int folder, const char* copy, const char* target) {
#ifdef RENAME_NOREPLACE
  if (renameat2(folder, copy, folder, target, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // A file system without that move: a second link is refused as well when the name is taken.
  if (linkat(folder, copy, folder, target, 0) == 0) return true;
  if (errno == EEXIST) return false;
  // Without links either: take the name first, then move the copy onto the empty file taken.
  int reserved = openat(folder, target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (reserved < 0) return false;
  close(reserved);
  if (renameat(folder, copy, folder, target) == 0) return true;
  unlinkat(folder, target, 0);
  return false;
}

}  // namespace

CopyResult RunCopyCommand(const Field& source, const Field& target_field) {
  FlushOutput();
  std::string_view target = target_field.View();
  std::size_t separator = target.rfind('/');
  std::string directory(target.substr(0, separator + 1));  // Empty when there is none.
  std::string name(target.substr(separator + 1));

  HeldSignals held;
  if (!MakeWorkDirectory(directory)) return CopyResult::kFailed;
  std::string copy_in_folder = std::string(WorkName) + "/" + name;
  std::string copy = WorkPath + "/" + name;
  bool placed = RunCp(source.CStr(), copy.c_str(), held.Saved()) &&
                MoveWithoutReplacing(WorkFolder, copy_in_folder.c_str(), name.c_str());
  unlinkat(WorkFolder, copy_in_folder.c_str(), 0);
  // After a failure the next copy starts from a fresh directory, in case this one was taken away.
  if (!placed || !Shared) RemoveWorkDirectory();
  return placed ? CopyResult::kCopied : CopyResult::kFailed;
}

void BeginCopyRun() { Shared = true; }

void EndCopyRun() {
  Shared = false;
  RemoveWorkDirectory();
}

}  // namespace veltram
