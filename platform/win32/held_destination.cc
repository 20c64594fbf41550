// The destination folder, held from its answer to the end of the program, on Win32.

#include "platform/win32/held_destination.h"

#include "platform/platform.h"
#include "platform/win32/code_page.h"
#include "platform/win32/handle.h"

namespace veltram {

namespace {

// Every sharing but deleting: a folder held so can't be renamed, moved or removed meanwhile.
constexpr DWORD kShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct Held {
  Handle folder;
  std::string path;  // Absolute, in the program's code page, with its separator.
  std::wstring wide_path;
};
Held held;

// Opens `wide` for its identity alone, following no link at its last name.
Handle OpenForIdentity(const std::wstring& wide, DWORD flags) {
  return Handle(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

bool SameEntry(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

HANDLE HeldDestination() { return held.folder.Get(); }

const std::string& HeldDestinationPath() { return held.path; }

void LetHeldDestinationGo() {
  held.folder.Reset();
  held.path.clear();
  held.wide_path.clear();
}

PathStatus HoldDestination(const Field& path) {
  LetHeldDestinationGo();
  std::wstring wide;
  if (!CodePageToWide(ProgramCodePage(), path.View(), wide)) return {false, ERROR_INVALID_NAME};
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return {false, GetLastError()};
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return {false, ERROR_BAD_PATHNAME};
  full.resize(length);
  if (full.back() != L'\\') full.push_back(L'\\');
  Handle folder(CreateFileW(full.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                            kShareAllButDelete, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr));
  if (!folder.Valid()) return {false, GetLastError()};
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder.Get(), &info)) return {false, GetLastError()};
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {false, ERROR_DIRECTORY};
  std::string bytes;
  if (!WideToCodePage(ProgramCodePage(), full, bytes)) return {false, ERROR_INVALID_NAME};
  held.folder = std::move(folder);
  held.path = std::move(bytes);
  held.wide_path = std::move(full);
  return {true, 0};
}

bool DestinationInPlace() {
  if (!held.folder.Valid()) return false;
  Handle now = OpenForIdentity(held.wide_path, 0);
  return now.Valid() && SameEntry(now.Get(), held.folder.Get());
}

PathStatus LookUpInDestination(std::string_view name) {
  if (!held.folder.Valid()) return {false, ERROR_INVALID_HANDLE};
  std::wstring wide;
  if (!CodePageToWide(ProgramCodePage(), name, wide)) return {false, ERROR_INVALID_NAME};
  // The attributes of the entry itself: a link or a junction there counts, never followed.
  if (GetFileAttributesW((held.wide_path + wide).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return {true, 0};
  }
  return {false, GetLastError()};
}

}  // namespace veltram
