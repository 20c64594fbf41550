#pragma once

// A step of a test run in a child process as another user, for the tests of the POSIX system
// half that need the owner's bits of a folder to count.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace veltram::test {

/// Runs `step` in a child process as nobody, as `setpriv --reuid=65534 --regid=65534
/// --clear-groups` would start it, where the owner's bits of a folder count even for a test run
/// by root; its exit status, or -1 when it could not be run so. Without root, `step` runs as the
/// test's own user, for whom the bits count already.
inline int AsAnotherUser(const std::function<int()>& step) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0)) {
      _exit(255);
    }
    _exit(step());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace veltram::test
