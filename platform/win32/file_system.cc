// Existence tests and the directory search on Win32. The system's wide calls take and give the
// names as the file system holds them; each name is turned into the program's code page exactly
// or not used at all, so that no look-alike ever stands in for a name.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/file_mask.h"
#include "platform/platform.h"
#include "platform/win32/code_page.h"

namespace veltram {

namespace {

// A match of the current search: its name in the program's code page, and whether that is the
// name exactly or only as near as the code page can show it.
struct FoundEntry {
  std::string name;
  bool exact = true;
};

// The current search: its matches, taken whole when it starts, and the next one to give.
struct SearchState {
  std::vector<FoundEntry> matches;
  std::size_t next = 0;
};

SearchState search;

// Hidden and system files and every directory ("." and ".." among them) are passed over.
constexpr DWORD kPassedOver =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

// Why a search found nothing: a directory without matches, or a file given as the directory,
// both of which hold no matches; anything else is no answer at all.
Match SearchNotStarted(DWORD error, const std::wstring& directory) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return Match::kNone;
  DWORD attributes = GetFileAttributesW(directory.c_str());
  bool file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  return file ? Match::kNone : Match::kFailed;
}

}  // namespace

bool PathExists(const Field& path) {
  // Bytes that are no text of the code page name no entry the system could hold.
  std::wstring wide;
  return CodePageToWide(ProgramCodePage(), path.View(), wide) &&
         GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Match FindFirstMatch(const Field& file_mask, Field& found_name) {
  search.matches.clear();
  search.next = 0;
  unsigned code_page = ProgramCodePage();
  std::wstring whole;
  if (!CodePageToWide(code_page, file_mask.View(), whole)) return Match::kFailed;
  // The directory is listed whole and each long name matched here: the system's own matching
  // also takes the short names, through which "*.htm" would select "page.html".
  std::size_t separator = whole.rfind(L'\\');
  std::wstring directory = whole.substr(0, separator == std::wstring::npos ? 0 : separator);
  std::wstring listing = whole.substr(0, separator + 1) + L"*";
  std::string name_mask;
  WideToCodePage(code_page, std::wstring_view(whole).substr(separator + 1), name_mask);

  WIN32_FIND_DATAW entry;
  HANDLE system_search =
      FindFirstFileExW(listing.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (system_search == INVALID_HANDLE_VALUE) return SearchNotStarted(GetLastError(), directory);
  do {
    if (entry.dwFileAttributes & kPassedOver) continue;
    FoundEntry found;
    found.exact = WideToCodePage(code_page, entry.cFileName, found.name);
    // A name that the code page can't hold is matched in its near form, so that it is reported
    // wherever it could be meant.
    if (MaskSelects(name_mask, found.name)) search.matches.push_back(std::move(found));
  } while (FindNextFileW(system_search, &entry));
  FindClose(system_search);
  return FindNextMatch(found_name);
}

Match FindNextMatch(Field& found_name) {
  if (search.next >= search.matches.size()) return Match::kNone;
  const FoundEntry& found = search.matches[search.next++];
  if (!found_name.Assign(found.name)) return Match::kNameTooLong;
  return found.exact ? Match::kFound : Match::kNameInexact;
}

}  // namespace veltram
