// Existence tests and the directory search on Win32.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace veltram {

namespace {

// The matches of the current search, taken whole when it starts.
std::vector<std::string> Matches;
std::size_t NextMatch = 0;

// Hidden and system files and every directory ("." and ".." among them) are passed over.
constexpr DWORD kPassedOver =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

}  // namespace

bool PathExists(const Field& path) {
  return GetFileAttributesA(path.CStr()) != INVALID_FILE_ATTRIBUTES;
}

Match FindFirstMatch(const Field& pattern, Field& found_name) {
  Matches.clear();
  NextMatch = 0;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern.CStr(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return Match::kNone;
    // A file given as the source holds no matches; anything else is no answer at all.
    std::string_view whole = pattern.View();
    std::string directory(whole.substr(0, whole.rfind('\\')));
    DWORD attributes = GetFileAttributesA(directory.c_str());
    bool file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    return file ? Match::kNone : Match::kFailed;
  }
  do {
    if (entry.dwFileAttributes & kPassedOver) continue;
    Matches.emplace_back(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return FindNextMatch(found_name);
}

Match FindNextMatch(Field& found_name) {
  if (NextMatch >= Matches.size()) return Match::kNone;
  return found_name.Assign(Matches[NextMatch++]) ? Match::kFound : Match::kNameTooLong;
}

}  // namespace veltram
