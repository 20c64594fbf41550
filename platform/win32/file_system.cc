// Existence tests, the directory search, the walk of subfolders, and what the destination held
// holds, on Win32. The system's wide calls take and give the names as the file system holds
// them; each name is turned into the program's code page exactly or not used at all, so that no
// look-alike ever stands in for a name. Every entry of the destination is reached through the
// folder held, by its bare name, and a link there is never followed.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/compare_blocks.h"
#include "platform/file_mask.h"
#include "platform/platform.h"
#include "platform/win32/code_page.h"
#include "platform/win32/handle.h"
#include "platform/win32/held_destination.h"
#include "platform/win32/listing.h"
#include "platform/win32/path_names.h"
#include "platform/win32/whole_characters.h"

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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Names in the order in which the system matches them: ordinally, letter case ignored. Below 0,
// 0 or above 0.
int CompareIgnoringCase(std::wstring_view a, std::wstring_view b) {
  int order = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                   static_cast<int>(b.size()), TRUE);
  if (order == 0) return a.compare(b);
  return order - CSTR_EQUAL;
}

// Compares the match with the entry `taken` of the folder open as `folder`, whose absolute path
// is `folder_path`, opening the entry through the folder's handle and never following a link
// there. A directory, a link, a device, and a name that the system's paths lead elsewhere from
// are passed over before anything is read.
Comparison CompareWithEntry(const Field& match, HANDLE folder, const std::wstring& folder_path,
                            std::string_view taken) {
  std::wstring name;
  if (!CodePageToWide(ProgramCodePage(), taken, name)) {
    return ComparisonFailed(CopyStep::kCompareTaken, ERROR_INVALID_NAME);
  }
  if (!PathReachesName(folder_path, name)) return Compared(Sameness::kNotRegularFile);
  std::wstring match_path;
  if (DWORD error = ExactPath(match, match_path); error != ERROR_SUCCESS) {
    return ComparisonFailed(CopyStep::kCompareMatch, error);
  }
  // Looked at first for what it is alone, which the system tells even of an entry that may not
  // be read: a directory, a link or a pipe is passed over before anything is read, and a pipe
  // never waits for a writer.
  Handle look;
  if (DWORD error = OpenInFolder(folder, name, FILE_READ_ATTRIBUTES, kShareAll, 0, look)) {
    if (error == kLinkLeadingNowhere) return Compared(Sameness::kNotRegularFile);
    return ComparisonFailed(CopyStep::kCompareTaken, error);
  }
  if (GetFileType(look.Get()) != FILE_TYPE_DISK) return Compared(Sameness::kNotRegularFile);
  BY_HANDLE_FILE_INFORMATION there{};
  if (!GetFileInformationByHandle(look.Get(), &there)) {
    return ComparisonFailed(CopyStep::kCompareTaken, GetLastError());
  }
  if (there.dwFileAttributes & kNotAPlainFile) return Compared(Sameness::kNotRegularFile);
  Handle taken_file;
  if (DWORD error =
          OpenInFolder(folder, name, FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SEQUENTIAL_ONLY, taken_file)) {
    return ComparisonFailed(CopyStep::kCompareTaken, error);
  }
  // What was opened decides, whatever was looked at before.
  if (!GetFileInformationByHandle(taken_file.Get(), &there)) {
    return ComparisonFailed(CopyStep::kCompareTaken, GetLastError());
  }
  if ((there.dwFileAttributes & kNotAPlainFile) ||
      GetFileType(taken_file.Get()) != FILE_TYPE_DISK) {
    return Compared(Sameness::kNotRegularFile);
  }
  Handle match_file(OpenToRead(match_path, 0));
  if (!match_file.Valid()) return ComparisonFailed(CopyStep::kCompareMatch, GetLastError());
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

// A walk's search for a folder that failed for the system's reason `error`. The search for the
// matches of a folder goes on as it was: only the reason is kept.
Match FolderSearchFailed(DWORD error) {
  search.failure = error;
  return Match::kFailed;
}

// A subfolder as the walk gives it: `given` is what the name field gets, and `key` its place in
// the walk's order, the same text as the system holds it. The two are the name itself, unless
// the field can't hold it exactly: then they are its start up to the field's end (kNameTooLong)
// or its nearest form in the code page (kNameInexact), never a folder to walk, but the place to
// go on from.
struct FolderEntry {
  Match kind = Match::kFound;
  std::string given;
  std::wstring key;
  std::wstring wide_name;
};

// The longest start of `bytes` that a field holds and that ends at a character's end.
std::size_t FieldPrefix(unsigned code_page, std::string_view bytes) {
  std::string_view start = bytes.substr(0, Field::kLimit);
  return code_page == CP_UTF8 ? WholeUtf8Prefix(start)
                              : WholeDoubleBytePrefix(start, ProgramLeadBytes());
}

FolderEntry AsGiven(unsigned code_page, std::wstring_view wide) {
  FolderEntry entry;
  entry.wide_name = wide;
  bool exact = WideToCodePage(code_page, wide, entry.given);
  if (entry.given.size() > Field::kLimit) {
    entry.kind = Match::kNameTooLong;
    entry.given.resize(FieldPrefix(code_page, entry.given));
  } else if (!exact) {
    entry.kind = Match::kNameInexact;
  }
  if (entry.kind == Match::kFound) {
    entry.key = entry.wide_name;
  } else {
    CodePageToWide(code_page, entry.given, entry.key);
  }
  return entry;
}

// The walk's order: names as the system orders them, and names that only letter case tells apart
// (where the file system keeps both, as under Wine) in the order of their units, so that each
// comes once.
bool WalksBefore(std::wstring_view a, std::wstring_view b) {
  int order = CompareIgnoringCase(a, b);
  return order < 0 || (order == 0 && a < b);
}

// Hidden and system folders, like hidden and system files, are the user's to see; a link to a
// folder, a symbolic link or a junction alike, is never followed.
constexpr DWORD kFolderPassedOver =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;

// Scans the folder `directory` (with its separator) for the first subfolder after `after_key`.
// A name that only letter case tells apart from `after_key` comes after it only where the folder
// holds `after_key` itself too: a walk then gives both, and a name given in another case than the
// folder's never brings the folder back. Only the best so far is kept, so memory stays the same
// however many entries the folder holds.
Match LeastFolderAfter(const std::wstring& directory, const std::wstring& after_key,
                       FolderEntry& least) {
  std::wstring listing = directory + L"*";
  WIN32_FIND_DATAW entry;
  HANDLE system_search =
      FindFirstFileExW(listing.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (system_search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? Match::kNone : FolderSearchFailed(error);
  }
  unsigned code_page = ProgramCodePage();
  std::optional<FolderEntry> after_by_name;  // The least whose name comes after by CompareNames.
  std::optional<FolderEntry> after_by_case;  // The least that only letter case puts after.
  bool after_there = false;
  do {
    std::wstring_view name(entry.cFileName);
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (entry.dwFileAttributes & kFolderPassedOver) || name == L"." || name == L"..") {
      continue;
    }
    FolderEntry candidate = AsGiven(code_page, name);
    int order = CompareIgnoringCase(candidate.key, after_key);
    std::optional<FolderEntry>* best = &after_by_name;
    if (order < 0) continue;
    if (order == 0) {
      if (candidate.key == after_key) after_there = true;
      if (candidate.key <= after_key) continue;
      best = &after_by_case;
    }
    if (!*best || WalksBefore(candidate.key, (*best)->key)) *best = std::move(candidate);
  } while (NextListingEntry(system_search, &entry));
  // A listing that breaks midway is a folder that could not be read, never one with fewer
  // subfolders.
  DWORD error = GetLastError();
  FindClose(system_search);
  if (error != ERROR_NO_MORE_FILES) return FolderSearchFailed(error);
  std::optional<FolderEntry>& next = after_there && after_by_case ? after_by_case : after_by_name;
  if (!next) return Match::kNone;
  least = std::move(*next);
  return Match::kFound;
}

// True when `path` is the destination held or the program's private directory in it, which a
// walk of a source that holds them passes over: nothing that the run writes is copied again.
bool IsProgramsOwnFolder(const std::wstring& path) {
  Handle folder(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FileIdentity identity;
  if (!folder.Valid() || !IdentityOf(folder.Get(), identity)) return false;
  return (HeldDestination() != INVALID_HANDLE_VALUE && identity == HeldDestinationIdentity()) ||
         IsPrivateDirectory(identity);
}

}  // namespace

PathStatus LookUpPath(const Field& path) {
  if (InLiteralForm(path.View())) return {false, kLiteralPathRefused};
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

// The comparison with a file named by its path, for what still compares by path: the folder of
// `taken` is opened for this comparison alone, and the entry compared through it as through the
// destination held.
Comparison CompareFiles(const Field& match, const Field& taken) {
  std::size_t name_at = ProgramLastPartStart(taken.View());
  std::string folder_path(taken.View().substr(0, name_at));
  std::wstring folder_wide;
  std::wstring folder_full;
  if (!CodePageToWide(ProgramCodePage(), folder_path.empty() ? "." : folder_path, folder_wide) ||
      !FullPath(folder_wide, folder_full)) {
    return ComparisonFailed(CopyStep::kCompareTaken, ERROR_INVALID_NAME);
  }
  if (folder_full.back() != L'\\') folder_full.push_back(L'\\');
  Handle folder(CreateFileW(folder_full.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES, kShareAll,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.Valid()) return ComparisonFailed(CopyStep::kCompareTaken, GetLastError());
  std::string name(taken.View().substr(name_at));
  return CompareWithEntry(match, folder.Get(), folder_full, name);
}

// '/' is as much a separator as '\\' to the system's paths: a path typed with a final '/' takes
// no second separator.
bool EndsInSeparator(std::string_view path) {
  return !path.empty() && ProgramLastPartStart(path) == path.size();
}

// A separator is a character of its own, never the second byte of a character of two bytes.
bool HoldsSeparator(std::string_view text) { return ProgramLastPartStart(text) > 0; }

int CompareNames(std::string_view a, std::string_view b) {
  std::wstring wide_a;
  std::wstring wide_b;
  CodePageToWide(ProgramCodePage(), a, wide_a);
  CodePageToWide(ProgramCodePage(), b, wide_b);
  return CompareIgnoringCase(wide_a, wide_b);
}

Match FindNextFolder(const Field& folder, std::string_view after, Field& name) {
  unsigned code_page = ProgramCodePage();
  std::wstring directory;
  if (!CodePageToWide(code_page, folder.View(), directory)) {
    return FolderSearchFailed(ERROR_INVALID_NAME);
  }
  if (!EndsInSeparator(folder.View())) directory.push_back(L'\\');
  std::wstring after_key;
  CodePageToWide(code_page, after, after_key);
  // The held destination and the private directory are told by what they are, not by their
  // names; each one passed over moves the start on past it, so the scans end.
  for (;;) {
    FolderEntry next;
    if (Match scanned = LeastFolderAfter(directory, after_key, next); scanned != Match::kFound) {
      return scanned;
    }
    if (!IsProgramsOwnFolder(directory + next.wide_name)) {
      name.Assign(next.given);
      return next.kind;
    }
    after_key = std::move(next.key);
  }
}

SystemError ListDestination(std::vector<DestinationEntry>& entries) {
  entries.clear();
  HANDLE folder = HeldDestination();
  if (folder == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  // Big enough for hundreds of entries at a time, and aligned as the records' fields need.
  alignas(8) static char block[64 * 1024];
  unsigned code_page = ProgramCodePage();
  FILE_INFO_BY_HANDLE_CLASS batch = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder, batch, block, sizeof block)) {
      DWORD error = GetLastError();
      if (error == ERROR_NO_MORE_FILES) return 0;
      entries.clear();
      return error;
    }
    batch = FileIdBothDirectoryInfo;
    for (const char* at = block;;) {
      const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      std::wstring_view wide(record->FileName, record->FileNameLength / sizeof(wchar_t));
      FileIdentity identity{HeldDestinationIdentity().volume,
                            static_cast<ULONGLONG>(record->FileId.QuadPart)};
      if (wide != L"." && wide != L".." && !IsPrivateDirectory(identity)) {
        DestinationEntry entry;
        // A character that the code page lacks stands as a NUL, so that the name equals none
        // that the program composes.
        AppendExactly(code_page, wide, entry.name);
        entry.regular_file = !(record->FileAttributes & kNotAPlainFile) &&
                             !(record->FileAttributes & FILE_ATTRIBUTE_DEVICE) &&
                             PathReachesNameInDestination(wide);
        if (entry.regular_file) entry.size = static_cast<std::uint64_t>(record->EndOfFile.QuadPart);
        entries.push_back(std::move(entry));
      }
      if (record->NextEntryOffset == 0) break;
      at += record->NextEntryOffset;
    }
  }
}

Comparison CompareWithTaken(const Field& match, std::string_view taken) {
  if (HeldDestination() == INVALID_HANDLE_VALUE) {
    return ComparisonFailed(CopyStep::kCompareTaken, ERROR_INVALID_HANDLE);
  }
  return CompareWithEntry(match, HeldDestination(), HeldDestinationWidePath(), taken);
}

}  // namespace veltram
