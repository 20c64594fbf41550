#pragma once

// The destination folder held from its answer to the end of the program, as the Win32 file
// system and copy command share it: open without delete sharing, so that no one can rename,
// move or remove it while it is held. HoldDestination of platform.h opens it.

#include <windows.h>

#include <string>

namespace veltram {

/// The handle of the folder held, or INVALID_HANDLE_VALUE while none is held.
HANDLE HeldDestination();

/// Its absolute path, with its separator; empty while none is held.
const std::string& HeldDestinationPath();

/// Lets the folder held go: EndCopyRun and ExitProgram call it.
void LetHeldDestinationGo();

}  // namespace veltram
