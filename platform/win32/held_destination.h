#pragma once

// The destination folder held from its answer to the end of the program, as the Win32 file
// system and copy command share it: open without delete sharing, so that no one can rename,
// move or remove it while it is held. HoldDestination of platform.h opens it; everything done in
// it goes through its handle, by bare names, never by a path that could lead elsewhere meanwhile.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32/handle.h"

namespace veltram {

/// Which entry of which volume a handle is open on: two handles with the same identity are open
/// on the same file or folder, whatever paths led to them.
struct FileIdentity {
  DWORD volume = 0;
  ULONGLONG index = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the entry that `handle` is open on; false when the system can't tell it.
bool IdentityOf(HANDLE handle, FileIdentity& identity);

/// The handle of the folder held, or INVALID_HANDLE_VALUE while none is held.
HANDLE HeldDestination();

/// Its identity, as it stood when it was held.
const FileIdentity& HeldDestinationIdentity();

/// Its absolute path, with its separator, in the program's code page and in the system's own
/// text; empty while none is held.
const std::string& HeldDestinationPath();
const std::wstring& HeldDestinationWidePath();

/// Lets the folder held go: EndCopyRun and ExitProgram call it.
void LetHeldDestinationGo();

/// The absolute form of `wide`, as the system's paths make it; false when they make none.
bool FullPath(const std::wstring& wide, std::wstring& full);

/// True when the system's paths lead from the folder at `folder_path` (absolute, with its
/// separator) and `name` to that very name: not to a device (con, nul, com1.txt ...) and not to
/// the name without its final dots or blanks. Nothing is made, compared or moved under a name for
/// which this is false, since every other program would reach something else by it.
bool PathReachesName(std::wstring_view folder_path, std::wstring_view name);

/// The same in the folder held.
bool PathReachesNameInDestination(std::wstring_view name);

/// What OpenInFolder gives for a name that holds a link leading nowhere, where the system can't
/// open the link itself (Wine, whose links are the host's): one of the program's own error codes
/// (bit 29 set). The name is taken all the same.
inline constexpr DWORD kLinkLeadingNowhere = 0x20000000u | 2u;

/// Opens the entry `name` (a bare name, in the system's own text) of the folder open as
/// `folder`, relative to that handle, never by a path, and never following a link there: a link
/// or a junction is opened itself. `options` are NtOpenFile's, to which the link's own is added.
/// 0, or the system's error: ERROR_FILE_NOT_FOUND when no entry has that name there,
/// ERROR_INVALID_NAME for a name that is not bare (a separator, "." or ".."),
/// kLinkLeadingNowhere for a link that can't be opened itself and leads nowhere.
DWORD OpenInFolder(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG share,
                   ULONG options, Handle& opened);

/// The same in the folder held.
DWORD OpenInHeldDestination(std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG options,
                            Handle& opened);

/// Notes the program's private directory in the folder held, by its handle, as the copy command
/// makes it, so that ListDestination and FindNextFolder pass over it; INVALID_HANDLE_VALUE once it
/// is removed.
void NotePrivateDirectory(HANDLE directory);

/// True when `identity` is that of the private directory noted.
bool IsPrivateDirectory(const FileIdentity& identity);

}  // namespace veltram
