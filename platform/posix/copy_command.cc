// The copy command on POSIX: cp, started directly, never through a shell, so that no character
// of a name is read as anything but a name.
//
// cp writes into a private directory beside the target, and only a whole copy is then moved to
// the target's name, by a move that fails when the name is taken. So a file that another program
// puts there meanwhile is never replaced, and a copy that fails or is interrupted never leaves a
// partial file under a name the user could take for a good copy.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/console.h"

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
    for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  const sigset_t& Saved() const { return saved_; }

 private:
  sigset_t saved_;
};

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

bool RunCopyCommand(const Field& source, const Field& destination) {
  FlushOutput();
  std::string_view target = destination.View();
  std::size_t separator = target.rfind('/');
  std::string directory(target.substr(0, separator + 1));  // Empty when there is none.
  std::string name(target.substr(separator + 1));

  HeldSignals held;
  // The destination directory is held open, and the copy is moved and the private directory
  // cleared away within it: when the directory is renamed meanwhile, nothing stays behind in it.
  int folder =
      open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  std::string work = directory + ".veltram-XXXXXX";
  if (mkdtemp(work.data()) == nullptr) {
    close(folder);
    return false;
  }
  std::string private_name = work.substr(directory.size());
  std::string copy_in_folder = private_name + "/" + name;
  std::string copy = work + "/" + name;

  // A directory put in the other's place between the open and mkdtemp got the private directory:
  // no copy goes there.
  struct stat made {};
  struct stat held_open {};
  bool same = stat(work.c_str(), &made) == 0 &&
              fstatat(folder, private_name.c_str(), &held_open, AT_SYMLINK_NOFOLLOW) == 0 &&
              made.st_dev == held_open.st_dev && made.st_ino == held_open.st_ino;
  bool placed = same && RunCp(source.CStr(), copy.c_str(), held.Saved()) &&
                MoveWithoutReplacing(folder, copy_in_folder.c_str(), name.c_str());
  if (same) {
    unlinkat(folder, copy_in_folder.c_str(), 0);
    unlinkat(folder, private_name.c_str(), AT_REMOVEDIR);
  } else {
    rmdir(work.c_str());
  }
  close(folder);
  return placed;
}

}  // namespace veltram
