#pragma once

// The call through which the directory search takes each further entry of a listing from the
// system. A disk or a network share that fails midway makes it fail with another error than the
// end of the listing; a test puts such a failure in its place, since a working system gives none.

#include <windows.h>

namespace veltram {

/// FindNextFileW's shape.
using NextEntryCall = BOOL(WINAPI*)(HANDLE listing, WIN32_FIND_DATAW* entry);

/// The call that gives the next entry: FindNextFileW, but in a test.
extern NextEntryCall NextListingEntry;

}  // namespace veltram
