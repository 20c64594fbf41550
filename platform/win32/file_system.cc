// Existence tests, the directory search and the comparison of a match with a file already there,
// on Win32. The system's wide calls take and give the
// names as the file system holds them; each name is turned into the program's code page exactly
// or not used at all, so that no look-alike ever stands in for a name.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/compare_blocks.h"
#include "platform/file_mask.h"
#include "platform/platform.h"
#include "platform/win32/code_page.h"
#include "platform/win32/handle.h"
#include "platform/win32/held_destination.h"
#include "platform/win32/listing.h"

namespace veltram {

NextEntryCall NextListingEntry = FindNextFileW;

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
  SystemError failure = 0;  // Why the listing failed, when it did.
};

SearchState search;

// Hidden and system files and every directory ("." and ".." among them) are passed over.
constexpr DWORD kPassedOver =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

// A search that failed for the system's reason `error`.
Match SearchFailed(DWORD error) {
  search.matches.clear();
  search.failure = error;
  return Match::kFailed;
}

// Why a search found nothing: a directory without matches, or a file given as the directory,
// both of which hold no matches; anything else is no answer at all.
Match SearchNotStarted(DWORD error, const std::wstring& directory) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return Match::kNone;
  DWORD attributes = GetFileAttributesW(directory.c_str());
  bool file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  return file ? Match::kNone : SearchFailed(error);
}

// The path in the system's own text, when it names exactly the entry of its last part: the
// system's paths strip a final dot or blank and take a device name for the device, and then
// another entry would be compared. ERROR_INVALID_NAME when it doesn't.
DWORD ExactPath(const Field& path, std::wstring& wide) {
  if (!CodePageToWide(ProgramCodePage(), path.View(), wide)) return ERROR_INVALID_NAME;
  std::size_t separator = wide.find_last_of(L"\\/");
  std::wstring_view name = std::wstring_view(wide).substr(separator + 1);
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return GetLastError();
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return ERROR_INVALID_NAME;
  full.resize(length);
  std::wstring_view shown(full);
  if (shown.size() < name.size() || shown.substr(shown.size() - name.size()) != name) {
    return ERROR_INVALID_NAME;
  }
  std::size_t before = shown.size() - name.size();
  if (before > 0 && shown[before - 1] != L'\\') return ERROR_INVALID_NAME;
  wide = std::move(full);
  return ERROR_SUCCESS;
}

// Opens `path` for reading; `own_flags` say whether a link there is followed.
HANDLE OpenToRead(const std::wstring& path, DWORD own_flags) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | own_flags, nullptr);
}

// Reads into `block` until it is full or the file ends: the count read, or -1 on an error.
long ReadBlock(HANDLE file, char* block, std::size_t size) {
  DWORD filled = 0;
  while (filled < size) {
    DWORD count = 0;
    if (!ReadFile(file, block + filled, static_cast<DWORD>(size) - filled, &count, nullptr)) {
      return -1;
    }
    if (count == 0) break;
    filled += count;
  }
  return static_cast<long>(filled);
}

constexpr DWORD kNotAPlainFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
}

// Two units of names that the system takes for the same, letter case ignored as its own name
// matching ignores it, for every letter that it knows in both cases.
bool SameIgnoringCase(wchar_t a, wchar_t b) {
  return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

}  // namespace

PathStatus LookUpPath(const Field& path) {
  // Bytes that are no text of the code page name no entry the system could hold.
  std::wstring wide;
  if (!CodePageToWide(ProgramCodePage(), path.View(), wide)) return {false, ERROR_INVALID_NAME};
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return {true, 0};
  DWORD error = GetLastError();
  // A file asked for as a folder, with a separator after it, is found by no path at all; the
  // system's own words for it are those for a name that is no directory.
  std::size_t name_end = wide.find_last_not_of(L"\\/");
  if (name_end != std::wstring::npos && name_end + 1 < wide.size()) {
    DWORD attributes = GetFileAttributesW(wide.substr(0, name_end + 1).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error = ERROR_DIRECTORY;
    }
  }
  return {false, error};
}

Match FindFirstMatch(const Field& file_mask, Field& found_name) {
  search.matches.clear();
  search.next = 0;
  search.failure = 0;
  unsigned code_page = ProgramCodePage();
  std::wstring whole;
  if (!CodePageToWide(code_page, file_mask.View(), whole)) return SearchFailed(ERROR_INVALID_NAME);
  // The directory is listed whole and each long name matched here: the system's own matching
  // also takes the short names, through which "*.htm" would select "page.html".
  std::size_t separator = whole.rfind(L'\\');
  std::wstring directory = whole.substr(0, separator == std::wstring::npos ? 0 : separator);
  std::wstring listing = whole.substr(0, separator + 1) + L"*";
  std::wstring_view name_mask = std::wstring_view(whole).substr(separator + 1);

  WIN32_FIND_DATAW entry;
  HANDLE system_search =
      FindFirstFileExW(listing.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (system_search == INVALID_HANDLE_VALUE) return SearchNotStarted(GetLastError(), directory);
  do {
    if (entry.dwFileAttributes & kPassedOver) continue;
    // The long name as the system holds it, so that a name that the code page can't hold is
    // reported wherever it is meant.
    if (!MaskSelectsBy(name_mask, std::wstring_view(entry.cFileName), SameIgnoringCase)) continue;
    FoundEntry found;
    found.exact = WideToCodePage(code_page, entry.cFileName, found.name);
    search.matches.push_back(std::move(found));
  } while (NextListingEntry(system_search, &entry));
  // A listing that breaks midway is a search that could not be read, never a short one.
  DWORD error = GetLastError();
  FindClose(system_search);
  if (error != ERROR_NO_MORE_FILES) return SearchFailed(error);
  return FindNextMatch(found_name);
}

Match FindNextMatch(Field& found_name) {
  if (search.next >= search.matches.size()) return Match::kNone;
  const FoundEntry& found = search.matches[search.next++];
  if (!found_name.Assign(found.name)) return Match::kNameTooLong;
  return found.exact ? Match::kFound : Match::kNameInexact;
}

SystemError SearchFailure() { return search.failure; }

Comparison CompareFiles(const Field& match, const Field& taken) {
  std::wstring taken_path;
  std::wstring match_path;
  if (DWORD error = ExactPath(taken, taken_path); error != ERROR_SUCCESS) {
    return ComparisonFailed(CopyStep::kCompareTaken, error);
  }
  if (DWORD error = ExactPath(match, match_path); error != ERROR_SUCCESS) {
    return ComparisonFailed(CopyStep::kCompareMatch, error);
  }
  // A directory or a link is passed over before anything is opened.
  DWORD attributes = GetFileAttributesW(taken_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return ComparisonFailed(CopyStep::kCompareTaken, GetLastError());
  if (attributes & kNotAPlainFile) return Compared(Sameness::kNotRegularFile);

  Handle taken_file(OpenToRead(taken_path, FILE_FLAG_OPEN_REPARSE_POINT));
  if (taken_file.Get() == INVALID_HANDLE_VALUE) {
    return ComparisonFailed(CopyStep::kCompareTaken, GetLastError());
  }
  // What was opened decides, whatever was looked at before.
  BY_HANDLE_FILE_INFORMATION there{};
  if (!GetFileInformationByHandle(taken_file.Get(), &there)) {
    return ComparisonFailed(CopyStep::kCompareTaken, GetLastError());
  }
  if ((there.dwFileAttributes & kNotAPlainFile) ||
      GetFileType(taken_file.Get()) != FILE_TYPE_DISK) {
    return Compared(Sameness::kNotRegularFile);
  }
  Handle match_file(OpenToRead(match_path, 0));
  if (match_file.Get() == INVALID_HANDLE_VALUE) {
    return ComparisonFailed(CopyStep::kCompareMatch, GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION own{};
  if (!GetFileInformationByHandle(match_file.Get(), &own)) {
    return ComparisonFailed(CopyStep::kCompareMatch, GetLastError());
  }
  if ((own.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      GetFileType(match_file.Get()) != FILE_TYPE_DISK) {
    return ComparisonFailed(CopyStep::kCompareMatch, 0);
  }
  if (SizeOf(own) != SizeOf(there)) return Compared(Sameness::kDifferent);
  // The match itself, as when the destination is the source folder.
  if (own.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
      own.nFileIndexHigh == there.nFileIndexHigh && own.nFileIndexLow == there.nFileIndexLow) {
    return Compared(Sameness::kSame);
  }

  return CompareBlocks(match_file.Get(), taken_file.Get(), ReadBlock);
}

bool EndsInSeparator(std::string_view path) {
  return !path.empty() && path.back() == kPathSeparator &&
         ProgramLastPartStart(path) == path.size();
}

// A separator is a character of its own, never the second byte of a character of two bytes.
bool HoldsSeparator(std::string_view text) { return ProgramLastPartStart(text) > 0; }

// To be replaced: names ordered as the file system matches them.
int CompareNames(std::string_view a, std::string_view b) { return a.compare(b); }

// To be replaced: no subfolder is walked yet.
Match FindNextFolder(const Field&, std::string_view, Field&) { return Match::kNone; }

// To be replaced: the listing of the held destination.
SystemError ListDestination(std::vector<DestinationEntry>& entries) {
  entries.clear();
  return 0;
}

// To be replaced: the comparison through the held destination.
Comparison CompareWithTaken(const Field& match, std::string_view taken) {
  Field path;
  if (!path.Assign({HeldDestinationPath(), taken}))
    return ComparisonFailed(CopyStep::kCompareTaken, ERROR_FILENAME_EXCED_RANGE);
  return CompareFiles(match, path);
}

}  // namespace veltram
