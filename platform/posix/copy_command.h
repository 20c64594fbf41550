#pragma once

// What the rest of the POSIX layer tells the copy command.

namespace veltram {

/// True: the copies from now on share one private directory in their destination directory, made
/// at the first of them. False: it is removed, and each copy has a directory of its own again.
/// A search for matches is a copy run: it shares the directory from its start to its end.
void ShareCopyDirectory(bool shared);

}  // namespace veltram
