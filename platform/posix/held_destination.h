#pragma once

// The destination folder held from its answer to the end of the program, as the POSIX file
// system and copy command share it. HoldDestination of platform.h opens it; everything done in
// it goes through the descriptor, by bare names.

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace veltram {

/// The descriptor of the folder held, or -1 while none is held.
int HeldDestination();

/// The path by which it was held, as answered, with its separator; empty while none is held.
const std::string& HeldDestinationPath();

/// Its identity as it stood when it was held.
const struct stat& HeldDestinationIdentity();

/// How the names of the program's private directories begin: ".veltram-" and random letters.
inline constexpr std::string_view kPrivateDirectoryPrefix = ".veltram-";

/// True for a name that the program's private directory may have: none of the destination's own
/// entries, so that no listing counts it.
inline bool IsPrivateDirectoryName(std::string_view name) {
  return name.starts_with(kPrivateDirectoryPrefix);
}

/// Lets the folder held go: EndCopyRun and ExitProgram call it.
void LetHeldDestinationGo();

}  // namespace veltram
