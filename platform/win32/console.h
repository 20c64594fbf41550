#pragma once

// What the Win32 copy command needs of the console.

namespace veltram {

/// Writes out the output held in the buffer, so that it stands before a child's own messages.
void FlushOutput();

}  // namespace veltram
