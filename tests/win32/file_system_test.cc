#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/listing.h"
#include "tests/harness/temp_folder.h"
#include "tests/harness/test_paths.h"

namespace veltram {
namespace {

using test::PathIn;
using test::TempFolder;

void SetAttributes(const TempFolder& folder, std::string_view relative, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesA(PathIn(folder, relative).CStr(), attributes)) << relative;
}

// Makes a file of `folder` under its name as the system holds it.
void MakeFile(const TempFolder& folder, const wchar_t* name) {
  std::wstring path = folder.Path().wstring() + L"\\" + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(file);
}

// Every name that a search for `name_mask` in `folder` gives, in the order given.
std::vector<std::string> Search(const TempFolder& folder, std::string_view name_mask) {
  std::vector<std::string> names;
  Field found;
  for (Match match = FindFirstMatch(PathIn(folder, name_mask), found); match == Match::kFound;
       match = FindNextMatch(found)) {
    names.emplace_back(found.View());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileSystemTest, TheSearchGivesPlainFilesOnly) {
  TempFolder folder;
  for (std::string_view name :
       {"photo.jpg", "hidden.jpg", "system.jpg", "locked.jpg", "noext", "Upper.JPG", "notes.txt"}) {
    folder.WriteFile(name, "x");
  }
  folder.MakeDirectory("folder.jpg");
  SetAttributes(folder, "hidden.jpg", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(folder, "system.jpg", FILE_ATTRIBUTE_SYSTEM);
  SetAttributes(folder, "locked.jpg", FILE_ATTRIBUTE_READONLY);

  EXPECT_EQ(Search(folder, "*.*"), (std::vector<std::string>{"Upper.JPG", "locked.jpg", "noext",
                                                             "notes.txt", "photo.jpg"}));
  EXPECT_EQ(Search(folder, "*.jpg"),
            (std::vector<std::string>{"Upper.JPG", "locked.jpg", "photo.jpg"}));
  EXPECT_TRUE(Search(folder, "*.gif").empty());
  SetAttributes(folder, "locked.jpg", FILE_ATTRIBUTE_NORMAL);
}

TEST(FileSystemTest, FilesWrittenDuringTheSearchNeverComeBack) {
  TempFolder folder;
  folder.WriteFile("a.txt", "a");
  folder.WriteFile("b.txt", "b");
  Field found;
  std::vector<std::string> names;
  for (Match match = FindFirstMatch(PathIn(folder, "*.*"), found); match == Match::kFound;
       match = FindNextMatch(found)) {
    names.emplace_back(found.View());
    folder.WriteFile("copy of " + names.back(), "new");
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(FileSystemTest, ASearchThatCannotStartIsToldFromOneThatFindsNothing) {
  TempFolder folder;
  folder.WriteFile("photo.jpg", "x");
  folder.MakeDirectory("empty");
  struct {
    std::string_view mask;
    Match first;
  } const cases[] = {
      {"missing\\*.*", Match::kFailed},  // A folder that is gone.
      {"empty\\*.*", Match::kNone},      // A folder without a match.
      {"photo.jpg\\*.*", Match::kNone},  // A file given as the source.
      {"*.txt", Match::kNone},
  };
  for (const auto& c : cases) {
    Field found;
    found.Assign("unchanged");
    EXPECT_EQ(FindFirstMatch(PathIn(folder, c.mask), found), c.first) << c.mask;
    EXPECT_EQ(FindNextMatch(found), Match::kNone) << c.mask;
    EXPECT_EQ(found.View(), "unchanged") << c.mask;
  }
}

// The program's manifest makes UTF-8 its code page: every name comes back exactly, however the
// system's own code page would have shown it.
TEST(FileSystemTest, NamesComeBackInUtf8Exactly) {
  TempFolder folder;
  for (const wchar_t* name :
       {L"caf\u00e9.jpg", L"\u5199\u771f.jpg",
        L"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b.jpg", L"na\u00efve \u00fc.jpg",
        L"\u00c4rger\u20ac.jpg", L"emoji\U0001F600.jpg", L"\uff41.txt", L"a.txt"}) {
    MakeFile(folder, name);
  }
  EXPECT_EQ(Search(folder, "*.*"),
            (std::vector<std::string>{"a.txt", "café.jpg", "emoji😀.jpg", "naïve ü.jpg",
                                      "Ärger€.jpg", "Документы.jpg", "写真.jpg", "ａ.txt"}));
  EXPECT_EQ(Search(folder, "*.txt"), (std::vector<std::string>{"a.txt", "ａ.txt"}));
}

// The system matches the short names too, through which "*.htm" would select "page2.html".
TEST(FileSystemTest, TheExtensionSelectsTheLongNameOnly) {
  TempFolder folder;
  for (std::string_view name :
       {"page.htm", "PAGE3.HTM", "page2.html", "verylongname.htmlx", "a.htm.txt", "htm"}) {
    folder.WriteFile(name, "x");
  }
  EXPECT_EQ(Search(folder, "*.htm"), (std::vector<std::string>{"PAGE3.HTM", "page.htm"}));
  EXPECT_EQ(Search(folder, "*.ht?"), (std::vector<std::string>{"PAGE3.HTM", "page.htm"}));
  EXPECT_EQ(Search(folder, "*.htm*"),
            (std::vector<std::string>{"PAGE3.HTM", "a.htm.txt", "page.htm", "page2.html",
                                      "verylongname.htmlx"}));
}

// The system's names ignore letter case for every letter that it knows in both cases, and so
// does the extension; a letter is never taken for another that only looks alike.
TEST(FileSystemTest, TheExtensionIgnoresLetterCaseAsTheSystemDoes) {
  TempFolder folder;
  for (const wchar_t* name :
       {L"a.\u00e9t\u00e9", L"b.ete", L"c.\u00c9T\u00c9", L"d.\u0416\u041f\u0413",
        L"e.\u0436\u043f\u0433", L"f.stra\u00dfe", L"g.\u03a3"}) {
    MakeFile(folder, name);
  }
  struct {
    std::string_view mask;
    std::vector<std::string> names;
  } const cases[] = {
      {"*.ÉTÉ", {"a.été", "c.ÉTÉ"}},
      {"*.été", {"a.été", "c.ÉTÉ"}},
      {"*.ÉT?", {"a.été", "c.ÉTÉ"}},
      {"*.ETE", {"b.ete"}},
      {"*.жпг", {"d.ЖПГ", "e.жпг"}},
      {"*.σ", {"g.Σ"}},
      {"*.STRASSE", {}},
      {"*.STRAßE", {"f.straße"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Search(folder, c.mask), c.names) << c.mask;
}

// Gives the listing's first further entry, then fails as a share that has gone away does.
BOOL WINAPI BreakAfterOneEntry(HANDLE listing, WIN32_FIND_DATAW* entry) {
  static bool gave_one = false;
  gave_one = !gave_one;
  if (gave_one) return FindNextFileW(listing, entry);
  SetLastError(ERROR_NETNAME_DELETED);
  return FALSE;
}

// A listing that breaks midway is a search that could not be read, not a short one, and the
// system's reason stays for the line that says so.
TEST(FileSystemTest, AListingThatBreaksMidwayFails) {
  TempFolder folder;
  for (std::string_view name : {"a.txt", "b.txt", "c.txt", "d.txt"}) folder.WriteFile(name, "x");
  NextListingEntry = BreakAfterOneEntry;
  Field found;
  found.Assign("unchanged");
  Match first = FindFirstMatch(PathIn(folder, "*.*"), found);
  NextListingEntry = FindNextFileW;
  SystemError error = SearchFailure();
  EXPECT_EQ(first, Match::kFailed);
  EXPECT_EQ(error, static_cast<SystemError>(ERROR_NETNAME_DELETED));
  EXPECT_EQ(FindNextMatch(found), Match::kNone);
  EXPECT_EQ(found.View(), "unchanged");
  // Once the listing ends as listings do, every match comes back.
  EXPECT_EQ(Search(folder, "*.*"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
}

TEST(FileSystemTest, PathsAreTakenInUtf8) {
  TempFolder folder;
  for (const wchar_t* name : {L"Ziel\u00f6rdner \u5199\u771f", L"caf\ufffd"}) {
    std::wstring path = folder.Path().wstring() + L"\\" + name;
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  }
  EXPECT_TRUE(PathExists(PathIn(folder, "Zielördner 写真")));
  EXPECT_FALSE(PathExists(PathIn(folder, "Zielordner 写真")));
  // Bytes that are no UTF-8 never reach the folder whose name shows them replaced.
  EXPECT_FALSE(PathExists(PathIn(folder, "caf\xe9")));
  EXPECT_TRUE(PathExists(PathIn(folder, "caf\xef\xbf\xbd")));
  Field found;
  EXPECT_EQ(FindFirstMatch(PathIn(folder, "caf\xe9\\*.*"), found), Match::kFailed);
}

TEST(FileSystemTest, PathExistsForFilesAndDirectoriesHoweverWritten) {
  TempFolder folder;
  folder.WriteFile("photo.jpg", "x");
  folder.MakeDirectory("dir");
  SetAttributes(folder, "photo.jpg", FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(PathExists(PathIn(folder, "photo.jpg")));
  EXPECT_TRUE(PathExists(PathIn(folder, "PHOTO.JPG")));
  EXPECT_TRUE(PathExists(PathIn(folder, "dir")));
  EXPECT_TRUE(PathExists(PathIn(folder, "dir\\")));
  EXPECT_TRUE(PathExists(PathIn(folder, "")));
  EXPECT_FALSE(PathExists(PathIn(folder, "missing")));
  EXPECT_FALSE(PathExists(PathIn(folder, "*.jpg")));
  Field root;
  root.Assign("C:\\");
  EXPECT_TRUE(PathExists(root));
}

// A folder that is not there is refused with the system's reason, and a file asked for as a
// folder is said to be no directory, not a path that is missing.
TEST(FileSystemTest, ALookUpThatFindsNothingSaysWhy) {
  TempFolder folder;
  folder.WriteFile("photo.jpg", "x");
  struct {
    std::string_view path;
    DWORD error;
  } const cases[] = {
      {"missing", ERROR_FILE_NOT_FOUND}, {"missing\\inner", ERROR_PATH_NOT_FOUND},
      {"photo.jpg\\", ERROR_DIRECTORY},  {"photo.jpg\\\\", ERROR_DIRECTORY},
      {"photo.jpg/", ERROR_DIRECTORY},
  };
  for (const auto& c : cases) {
    PathStatus status = LookUpPath(PathIn(folder, c.path));
    EXPECT_FALSE(status.exists) << c.path;
    EXPECT_EQ(status.error, static_cast<SystemError>(c.error)) << c.path;
  }
  EXPECT_TRUE(LookUpPath(PathIn(folder, "photo.jpg")).exists);
}

// A file that another program holds without letting it be read can't be compared: a failure of
// the side that it is, with the system's reason, never a guess.
TEST(FileSystemTest, AComparisonWithAFileHeldByAnotherProgramFails) {
  TempFolder folder;
  folder.WriteFile("src\\photo.jpg", "photo");
  folder.WriteFile("dst\\photo.jpg", "photo");
  Field match = PathIn(folder, "src\\photo.jpg");
  Field taken = PathIn(folder, "dst\\photo.jpg");
  ASSERT_EQ(CompareFiles(match, taken).sameness, Sameness::kSame);
  for (const Field* held_path : {&taken, &match}) {
    HANDLE held = CreateFileA(held_path->CStr(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    Comparison compared = CompareFiles(match, taken);
    CloseHandle(held);
    EXPECT_EQ(compared.sameness, Sameness::kFailed);
    EXPECT_EQ(compared.failure.step,
              held_path == &taken ? CopyStep::kCompareTaken : CopyStep::kCompareMatch);
    EXPECT_EQ(compared.failure.error, static_cast<SystemError>(ERROR_SHARING_VIOLATION));
  }
}

// A name that the system's paths would change is never compared in the place of another file.
TEST(FileSystemTest, ANameThatThePathsChangeIsNeverCompared) {
  TempFolder folder;
  folder.WriteFile("src\\photo", "photo");
  folder.WriteFile("dst\\photo", "photo");
  Comparison compared = CompareFiles(PathIn(folder, "src\\photo"), PathIn(folder, "dst\\photo."));
  EXPECT_EQ(compared.sameness, Sameness::kFailed);
  EXPECT_EQ(compared.failure.step, CopyStep::kCompareTaken);
}

}  // namespace
}  // namespace veltram
