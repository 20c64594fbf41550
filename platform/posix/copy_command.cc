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

// Gives the finished copy at `copy` the name `target`, unless something holds that name already.
bool MoveWithoutReplacing(const char* copy, const char* target) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, copy, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // A file system without that move: a second link is refused as well when the name is taken.
  if (link(copy, target) == 0) return true;
  if (errno == EEXIST) return false;
  // Without links either: take the name first, then move the copy onto the empty file taken.
  int reserved = open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (reserved < 0) return false;
  close(reserved);
  if (rename(copy, target) == 0) return true;
  unlink(target);
  return false;
}

}  // namespace

bool RunCopyCommand(const Field& source, const Field& destination) {
  FlushOutput();
  std::string_view target = destination.View();
  std::size_t separator = target.rfind('/');
  std::string_view directory = target.substr(0, separator + 1);  // Empty when there is none.
  std::string_view name = target.substr(separator + 1);

  HeldSignals held;
  std::string work(directory);
  work += ".veltram-XXXXXX";
  if (mkdtemp(work.data()) == nullptr) return false;
  std::string copy = work + "/";
  copy += name;

  bool placed = RunCp(source.CStr(), copy.c_str(), held.Saved()) &&
                MoveWithoutReplacing(copy.c_str(), destination.CStr());
  unlink(copy.c_str());
  rmdir(work.c_str());
  return placed;
}

}  // namespace veltram
