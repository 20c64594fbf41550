// The destination folder, held from its answer to the end of the program, on Win32.
//
// The folder is opened once, by the path that the person confirmed, and shared for reading and
// writing but not for deleting: the system then refuses to rename, move or remove it, so every
// name looked up, compared or copied to is in that folder. Other systems can still move it (a
// Linux process under Wine, or its parent renamed there), so before each file the path is asked
// again whether it still leads to the folder held. Within it, each name is opened relative to its
// handle, as the system's own calls take a name in a folder that is open, and a link at a name is
// never followed.

#include "platform/win32/held_destination.h"

#include <winternl.h>

#include "platform/platform.h"
#include "platform/win32/code_page.h"
#include "platform/win32/path_names.h"

namespace veltram {

namespace {

// Every sharing but deleting: a folder held so can't be renamed, moved or removed meanwhile.
constexpr DWORD kShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Held {
  Handle folder;
  FileIdentity identity;
  std::string path;  // Absolute, in the program's code page, with its separator.
  std::wstring wide_path;
};
Held held;

// The private directory that the copy command has made in the folder held, while there is one.
bool private_noted = false;
FileIdentity private_identity;

// Opens `wide` for its identity alone, following links along the path as its user meant them.
Handle OpenForIdentity(const std::wstring& wide) {
  return Handle(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// A name that could only be looked up as part of a path: empty, a separator in it, or a step up.
bool IsBareName(std::wstring_view name) {
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(L"\\/") == std::wstring_view::npos;
}

}  // namespace

bool FullPath(const std::wstring& wide, std::wstring& full) {
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return false;
  full.assign(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return false;
  full.resize(length);
  return true;
}

bool IdentityOf(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity = {info.dwVolumeSerialNumber,
              (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

HANDLE HeldDestination() { return held.folder.Get(); }

const FileIdentity& HeldDestinationIdentity() { return held.identity; }

const std::string& HeldDestinationPath() { return held.path; }

const std::wstring& HeldDestinationWidePath() { return held.wide_path; }

void LetHeldDestinationGo() {
  held.folder.Reset();
  held.identity = {};
  held.path.clear();
  held.wide_path.clear();
  private_noted = false;
}

PathStatus HoldDestination(const Field& path) {
  LetHeldDestinationGo();
  if (InLiteralForm(path.View())) return {false, kLiteralPathRefused};
  std::wstring wide;
  if (!CodePageToWide(ProgramCodePage(), path.View(), wide)) return {false, ERROR_INVALID_NAME};
  std::wstring full;
  if (!FullPath(wide, full)) return {false, wide.empty() ? ERROR_PATH_NOT_FOUND : GetLastError()};
  if (full.back() != L'\\') full.push_back(L'\\');
  Handle folder(
      CreateFileW(full.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE,
                  kShareAllButDelete, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.Valid()) {
    // The reasons of a look-up by path, which say a missing folder or a file in its place as the
    // other answers' refusals do; the open's own when the folder is there but can't be held.
    DWORD error = GetLastError();
    PathStatus looked = LookUpPath(path);
    if (!looked.exists) return {false, looked.error};
    full.pop_back();
    DWORD attributes = GetFileAttributesW(full.c_str());
    bool file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    return {false, file ? static_cast<DWORD>(ERROR_DIRECTORY) : error};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder.Get(), &info)) return {false, GetLastError()};
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {false, ERROR_DIRECTORY};
  std::string bytes;
  if (!WideToCodePage(ProgramCodePage(), full, bytes)) return {false, ERROR_INVALID_NAME};
  if (!IdentityOf(folder.Get(), held.identity)) return {false, GetLastError()};
  held.folder = std::move(folder);
  held.path = std::move(bytes);
  held.wide_path = std::move(full);
  return {true, 0};
}

bool DestinationInPlace() {
  if (!held.folder.Valid()) return false;
  Handle now = OpenForIdentity(held.wide_path);
  FileIdentity identity;
  return now.Valid() && IdentityOf(now.Get(), identity) && identity == held.identity;
}

bool PathReachesName(std::wstring_view folder_path, std::wstring_view name) {
  std::wstring path = std::wstring(folder_path) + std::wstring(name);
  std::wstring full;
  return FullPath(path, full) && full == path;
}

bool PathReachesNameInDestination(std::wstring_view name) {
  return PathReachesName(held.wide_path, name);
}

DWORD OpenInFolder(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG share,
                   ULONG options, Handle& opened) {
  if (!IsBareName(name)) return ERROR_INVALID_NAME;
  UNICODE_STRING unicode_name;
  unicode_name.Buffer = const_cast<wchar_t*>(name.data());
  unicode_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  unicode_name.MaximumLength = unicode_name.Length;
  // Names are matched as the system matches them, letter case ignored.
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicode_name, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE handle = INVALID_HANDLE_VALUE;
  NTSTATUS status = NtOpenFile(&handle, access | SYNCHRONIZE, &attributes, &io, share,
                               options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT);
  // Wine follows every link, even when asked not to, and a link that leads nowhere then opens as
  // no file at all; only this status tells it from a name that nothing holds.
  constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000F);
  if (status == kNoSuchFile) return kLinkLeadingNowhere;
  if (!NT_SUCCESS(status)) return RtlNtStatusToDosError(status);
  opened.Reset(handle);
  return 0;
}

DWORD OpenInHeldDestination(std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG options,
                            Handle& opened) {
  if (!held.folder.Valid()) return ERROR_INVALID_HANDLE;
  return OpenInFolder(held.folder.Get(), name, access, share, options, opened);
}

PathStatus LookUpInDestination(std::string_view name) {
  if (!held.folder.Valid()) return {false, ERROR_INVALID_HANDLE};
  std::wstring wide;
  if (!CodePageToWide(ProgramCodePage(), name, wide) || !IsBareName(wide)) {
    return {false, ERROR_INVALID_NAME};
  }
  // A name that the system's paths lead elsewhere from: a device holds it, so it counts as taken;
  // a name without its final dots or blanks stands for that shorter name in the folder, which is
  // looked up in its place, as a look-up by path finds it. Every numbered name of a name with a
  // final dot ends in that dot too, so counting those as taken would never let a search end.
  if (!PathReachesNameInDestination(wide)) {
    std::wstring full;
    if (!FullPath(held.wide_path + wide, full) || full.rfind(held.wide_path, 0) != 0 ||
        !IsBareName(full.substr(held.wide_path.size()))) {
      return {true, 0};
    }
    wide = full.substr(held.wide_path.size());
  }
  // Any entry that the system opens counts, a link or a junction itself included; where it opens
  // none, the name is as free as a look-up by path would have found it.
  Handle entry;
  DWORD error = OpenInHeldDestination(wide, FILE_READ_ATTRIBUTES, kShareAll, 0, entry);
  if (error == kLinkLeadingNowhere) return {true, 0};
  return {error == 0, error};
}

void NotePrivateDirectory(HANDLE directory) {
  private_noted = directory != INVALID_HANDLE_VALUE && IdentityOf(directory, private_identity);
}

bool IsPrivateDirectory(const FileIdentity& identity) {
  return private_noted && identity == private_identity;
}

}  // namespace veltram
