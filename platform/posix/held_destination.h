#pragma once

// The destination folder held from its answer to the end of the program, as the POSIX file
// system and copy command share it. HoldDestination of platform.h opens it; everything done in
// it goes through the descriptor, by bare names.

#include <sys/stat.h>

#include <string>

namespace veltram {

/// The descriptor of the folder held, or -1 while none is held.
int HeldDestination();

/// The path by which it was held, as answered, with its separator; empty while none is held.
const std::string& HeldDestinationPath();

/// Its identity as it stood when it was held.
const struct stat& HeldDestinationIdentity();

/// Lets the folder held go: EndCopyRun and ExitProgram call it.
void LetHeldDestinationGo();

}  // namespace veltram
