// The destination folder, held from its answer to the end of the program, on POSIX.

#include "platform/posix/held_destination.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"

namespace veltram {

namespace {

// A folder held for what is done in it: search permission is enough where the system can open a
// folder for that alone.
#ifdef O_PATH
constexpr int kHeldFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHeldFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

struct Held {
  int descriptor = -1;
  std::string path;
  struct stat identity {};
};
Held held;

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int HeldDestination() { return held.descriptor; }

const std::string& HeldDestinationPath() { return held.path; }

const struct stat& HeldDestinationIdentity() { return held.identity; }

void LetHeldDestinationGo() {
  if (held.descriptor >= 0) close(held.descriptor);
  held.descriptor = -1;
  held.path.clear();
  held.identity = {};
}

PathStatus HoldDestination(const Field& path) {
  LetHeldDestinationGo();
  int descriptor = open(path.Empty() ? "." : path.CStr(), kHeldFolder);
  if (descriptor < 0) return {false, static_cast<SystemError>(errno)};
  struct stat identity {};
  if (fstat(descriptor, &identity) != 0) {
    int error = errno;
    close(descriptor);
    return {false, static_cast<SystemError>(error)};
  }
  held.descriptor = descriptor;
  held.path = path.View();
  held.identity = identity;
  return {true, 0};
}

bool DestinationInPlace() {
  if (held.descriptor < 0) return false;
  struct stat by_path {};
  return stat(held.path.empty() ? "." : held.path.c_str(), &by_path) == 0 &&
         SameEntry(by_path, held.identity);
}

PathStatus LookUpInDestination(std::string_view name) {
  if (held.descriptor < 0) return {false, EBADF};
  std::string bare(name);
  struct stat status {};
  if (fstatat(held.descriptor, bare.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return {true, 0};
  return {false, static_cast<SystemError>(errno)};
}

}  // namespace veltram
