// The system's errors on POSIX: errno, in the words of strerror.

#include <errno.h>
#include <string.h>

#include "platform/platform.h"

namespace veltram {

SystemError LastSystemError() { return static_cast<SystemError>(errno); }

std::string SystemReason(SystemError error) { return strerror(static_cast<int>(error)); }

}  // namespace veltram
