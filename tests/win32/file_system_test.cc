#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/handle.h"
#include "platform/win32/held_destination.h"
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

// The path of `relative` below `folder` in the system's own text.
std::wstring WidePath(const TempFolder& folder, std::wstring_view relative) {
  return folder.Path().wstring() + L"\\" + std::wstring(relative);
}

// The destination held while the object lives, and let go before its folder is removed: a folder
// held can't be removed.
class Held {
 public:
  explicit Held(const Field& path) : status_(HoldDestination(path)) {}
  ~Held() { LetHeldDestinationGo(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  const PathStatus& Status() const { return status_; }

 private:
  PathStatus status_;
};

// A file made in the folder open as `folder` through the folder's handle, as another system's
// program could make it, whatever the system's paths would make of its name; removed through its
// own handle, since no path may reach it.
class FileThrough {
 public:
  FileThrough(HANDLE folder, std::wstring name) {
    UNICODE_STRING unicode_name{static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                                static_cast<USHORT>(name.size() * sizeof(wchar_t)), name.data()};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicode_name, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE made = INVALID_HANDLE_VALUE;
    status_ = NtCreateFile(&made, GENERIC_WRITE | DELETE | SYNCHRONIZE, &attributes, &io, nullptr,
                           FILE_ATTRIBUTE_NORMAL,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_CREATE,
                           FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (NT_SUCCESS(status_)) file_.Reset(made);
  }
  ~FileThrough() {
    FILE_DISPOSITION_INFO remove{TRUE};
    if (file_.Valid()) {
      SetFileInformationByHandle(file_.Get(), FileDispositionInfo, &remove, sizeof remove);
    }
  }
  FileThrough(const FileThrough&) = delete;
  FileThrough& operator=(const FileThrough&) = delete;
  NTSTATUS Status() const { return status_; }

 private:
  Handle file_;
  NTSTATUS status_ = 0;
};

bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Runs `line`, a program of the host's, under Wine, and waits until `done` holds: Wine gives no
// wait for a host's program. False when it can't be started or `done` never holds.
bool RunOnWineHost(const char* program, std::string line, const std::function<bool()>& done) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &child)) {
    return false;
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  for (int tries = 0; tries < 2000; ++tries) {
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

// The host's path of `path`, in double quotes, as Wine splits a host program's arguments.
std::string QuotedHostPath(const std::wstring& path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = unix_name != nullptr ? unix_name(path.c_str()) : nullptr;
  if (name == nullptr) return {};
  std::string quoted = std::string("\"") + name + "\"";
  HeapFree(GetProcessHeap(), 0, name);
  return quoted;
}

// A symbolic link to a folder, both below a folder, for as long as the object lives, made as a
// test can make one: with the system's own call where links may be made, and under Wine, whose
// links are the host's and which has no call that makes or removes one, with the host's ln and
// rm. Made() is false when neither can.
class FolderLink {
 public:
  FolderLink(const TempFolder& folder, std::wstring_view link, std::wstring_view target)
      : link_(WidePath(folder, link)) {
    std::wstring target_path = WidePath(folder, target);
    if (CreateSymbolicLinkW(
            link_.c_str(), target_path.c_str(),
            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        Exists()) {
      made_ = true;
    } else if (UnderWine()) {
      std::string from = QuotedHostPath(target_path);
      host_link_ = QuotedHostPath(link_);
      made_ = !from.empty() && !host_link_.empty() &&
              RunOnWineHost("Z:\\bin\\ln", "ln -s " + from + " " + host_link_,
                            [this] { return Exists(); });
    }
  }
  ~FolderLink() {
    if (!made_) return;
    if (!host_link_.empty()) {
      RunOnWineHost("Z:\\bin\\rm", "rm " + host_link_, [this] { return !Exists(); });
    } else {
      RemoveDirectoryW(link_.c_str());
    }
  }
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;
  bool Made() const { return made_; }

 private:
  bool Exists() const { return GetFileAttributesW(link_.c_str()) != INVALID_FILE_ATTRIBUTES; }
  std::wstring link_;
  std::string host_link_;  // Its host's path, in quotes, when the host made it.
  bool made_ = false;
};

// The destination is held from its answer: the system refuses to rename, move or remove it, and
// lets it go when another is held.
TEST(HeldDestinationTest, TheFolderHeldCanNeitherBeRenamedNorMovedNorRemoved) {
  TempFolder folder;
  folder.MakeDirectory("dst");
  folder.MakeDirectory("other");
  folder.MakeDirectory("next");
  std::wstring dst = WidePath(folder, L"dst");
  {
    Held held(PathIn(folder, "dst\\"));
    ASSERT_TRUE(held.Status().exists) << held.Status().error;
    EXPECT_FALSE(MoveFileExW(dst.c_str(), WidePath(folder, L"renamed").c_str(), 0));
    EXPECT_FALSE(MoveFileExW(dst.c_str(), WidePath(folder, L"other\\dst").c_str(), 0));
    EXPECT_FALSE(RemoveDirectoryW(dst.c_str()));
    EXPECT_TRUE(DestinationInPlace());
    // Holding another lets the first go.
    ASSERT_TRUE(HoldDestination(PathIn(folder, "next\\")).exists);
    EXPECT_TRUE(MoveFileExW(dst.c_str(), WidePath(folder, L"renamed").c_str(), 0))
        << GetLastError();
  }
  EXPECT_FALSE(DestinationInPlace()) << "nothing is held";
}

// Every look-up goes through the folder held, by its bare name: once the path leads to another
// folder, a name there is not found, and one in the folder held still is.
TEST(HeldDestinationTest, ALookUpFindsANameInTheFolderHeldAndNowhereElse) {
  TempFolder folder;
  folder.WriteFile("parent\\dst\\a.txt", "a");
  folder.MakeDirectory("parent\\dst\\sub");
  folder.WriteFile("parent\\b.txt", "b");
  Held held(PathIn(folder, "parent\\dst\\"));
  ASSERT_TRUE(held.Status().exists);
  struct {
    std::string_view name;
    bool exists;
    DWORD error;
  } const cases[] = {
      {"a.txt", true, 0},
      {"A.TXT", true, 0},
      {"sub", true, 0},
      {"missing.txt", false, ERROR_FILE_NOT_FOUND},
      {"..\\b.txt", false, ERROR_INVALID_NAME},
      {"sub\\..\\a.txt", false, ERROR_INVALID_NAME},
      {"..", false, ERROR_INVALID_NAME},
      {"", false, ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    PathStatus status = LookUpInDestination(c.name);
    EXPECT_EQ(status.exists, c.exists) << c.name;
    if (!c.exists) {
      EXPECT_EQ(status.error, static_cast<SystemError>(c.error)) << c.name;
    }
  }

  // Windows refuses to move a folder that holds one held; Wine lets it be moved.
  if (!MoveFileExW(WidePath(folder, L"parent").c_str(), WidePath(folder, L"moved").c_str(), 0)) {
    GTEST_SKIP() << "the system refuses to move the folder that holds the one held ("
                 << GetLastError() << "), so no other folder can take its path";
  }
  folder.WriteFile("parent\\dst\\b.txt", "theirs");
  EXPECT_FALSE(DestinationInPlace());
  EXPECT_TRUE(LookUpInDestination("a.txt").exists);
  EXPECT_FALSE(LookUpInDestination("b.txt").exists);
}

// A path in the system's literal form is refused at its answer, with words that say why, however
// its separators are written; the same folder in the ordinary form is taken.
TEST(HeldDestinationTest, APathInTheLiteralFormIsRefusedSayingWhy) {
  TempFolder folder;
  folder.MakeDirectory("dst");
  std::string absolute = folder.Path().string() + "\\dst\\";
  for (std::string_view prefix : {"\\\\?\\", "\\??\\", "//?/"}) {
    Field path;
    ASSERT_TRUE(path.Assign({prefix, absolute}));
    Held held(path);
    EXPECT_FALSE(held.Status().exists) << prefix;
    EXPECT_EQ(held.Status().error, LookUpPath(path).error) << prefix;
    EXPECT_EQ(SystemReason(held.Status().error),
              "paths starting with \\\\?\\ are not supported; type the path without that prefix")
        << prefix;
  }
  Field plain;
  ASSERT_TRUE(plain.Assign(absolute));
  EXPECT_TRUE(Held(plain).Status().exists);
}

// A destination that can't be held is refused with the reasons that the other answers get: a
// folder that is not there, or a file in its place.
TEST(HeldDestinationTest, AFolderThatCannotBeHeldSaysWhy) {
  TempFolder folder;
  folder.WriteFile("photo.jpg", "x");
  struct {
    std::string_view path;
    DWORD error;
  } const cases[] = {
      {"missing\\", ERROR_FILE_NOT_FOUND},
      {"missing\\inner\\", ERROR_PATH_NOT_FOUND},
      {"photo.jpg\\", ERROR_DIRECTORY},
      {"photo.jpg", ERROR_DIRECTORY},
  };
  for (const auto& c : cases) {
    Held held(PathIn(folder, c.path));
    EXPECT_FALSE(held.Status().exists) << c.path;
    EXPECT_EQ(held.Status().error, static_cast<SystemError>(c.error)) << c.path;
  }
}

// A final '/' is the separator as much as a final '\'.
TEST(FileSystemTest, APathEndsInEitherSeparator) {
  struct {
    std::string_view path;
    bool ends;
  } const cases[] = {
      {"dst\\", true}, {"dst/", true},  {"C:\\", true},    {"dst", false},
      {"", false},     {"d/st", false}, {"dst\\a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EndsInSeparator(c.path), c.ends) << c.path;
}

// The comparison reads the entry of the folder held, as the system orders and shares it.
TEST(CompareWithTakenTest, TellsTheSameBytesFromOthersInTheFolderHeld) {
  TempFolder folder;
  folder.WriteFile("src\\photo.jpg", "photo");
  folder.WriteFile("dst\\same.jpg", "photo");
  folder.WriteFile("dst\\other.jpg", "Photo");
  folder.WriteFile("dst\\longer.jpg", "photos");
  folder.MakeDirectory("dst\\folder.jpg");
  Held held(PathIn(folder, "dst\\"));
  ASSERT_TRUE(held.Status().exists);
  Field match = PathIn(folder, "src\\photo.jpg");
  struct {
    std::string_view taken;
    Sameness sameness;
  } const cases[] = {
      {"same.jpg", Sameness::kSame},
      {"SAME.JPG", Sameness::kSame},
      {"other.jpg", Sameness::kDifferent},
      {"longer.jpg", Sameness::kDifferent},
      {"folder.jpg", Sameness::kNotRegularFile},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareWithTaken(match, c.taken).sameness, c.sameness) << c.taken;
  }
  Comparison gone = CompareWithTaken(match, "gone.jpg");
  EXPECT_EQ(gone.sameness, Sameness::kFailed);
  EXPECT_EQ(gone.failure.step, CopyStep::kCompareTaken);
  EXPECT_EQ(gone.failure.error, static_cast<SystemError>(ERROR_FILE_NOT_FOUND));
}

// A file that another program holds without letting it be read can't be compared: a failure of
// the side that it is, with the system's reason, never a guess.
TEST(CompareWithTakenTest, AComparisonWithAFileHeldByAnotherProgramFails) {
  TempFolder folder;
  folder.WriteFile("src\\photo.jpg", "photo");
  folder.WriteFile("dst\\photo.jpg", "photo");
  Held held(PathIn(folder, "dst\\"));
  Field match = PathIn(folder, "src\\photo.jpg");
  Field taken = PathIn(folder, "dst\\photo.jpg");
  ASSERT_EQ(CompareWithTaken(match, "photo.jpg").sameness, Sameness::kSame);
  for (const Field* held_path : {&taken, &match}) {
    HANDLE other = CreateFileA(held_path->CStr(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
    Comparison compared = CompareWithTaken(match, "photo.jpg");
    CloseHandle(other);
    EXPECT_EQ(compared.sameness, Sameness::kFailed);
    EXPECT_EQ(compared.failure.step,
              held_path == &taken ? CopyStep::kCompareTaken : CopyStep::kCompareMatch);
    EXPECT_EQ(compared.failure.error, static_cast<SystemError>(ERROR_SHARING_VIOLATION));
  }
}

// A numbered name that the system's paths lead elsewhere from, a device's or one with a final
// dot or blank, is taken, since nothing can be made under it, and is passed over as no regular
// file, never compared in the place of another file nor failed: the free-name search goes on.
TEST(CompareWithTakenTest, ANameThatThePathsLeadElsewhereFromIsPassedOver) {
  TempFolder folder;
  folder.WriteFile("src\\photo", "photo");
  folder.WriteFile("dst\\photo", "photo");
  Held held(PathIn(folder, "dst\\"));
  ASSERT_TRUE(held.Status().exists);
  for (std::string_view name : {"com1.txt", "nul.txt", "aux", "lpt1", "photo.", "photo "}) {
    EXPECT_TRUE(LookUpInDestination(name).exists) << name;
    EXPECT_EQ(CompareWithTaken(PathIn(folder, "src\\photo"), name).sameness,
              Sameness::kNotRegularFile)
        << name;
  }
}

// Every entry of the folder held, under its name as the file system holds it, and what it is;
// the program's private directory is left out.
TEST(ListDestinationTest, GivesEveryEntryWithItsOwnNameButThePrivateDirectory) {
  TempFolder folder;
  folder.WriteFile("dst\\Photo.JPG", "12345");
  folder.WriteFile("dst\\hidden.txt", "");
  folder.MakeDirectory("dst\\sub");
  folder.MakeDirectory("dst\\private");
  folder.MakeDirectory("elsewhere");
  SetAttributes(folder, "dst\\hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  FolderLink link(folder, L"dst\\link", L"elsewhere");
  Held held(PathIn(folder, "dst\\"));
  ASSERT_TRUE(held.Status().exists);
  FileThrough device_named(HeldDestination(), L"com1.txt");
  ASSERT_TRUE(NT_SUCCESS(device_named.Status())) << std::hex << device_named.Status();
  Handle private_directory(CreateFileW(WidePath(folder, L"dst\\private").c_str(),
                                       FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                       nullptr));
  ASSERT_TRUE(private_directory.Valid());
  NotePrivateDirectory(private_directory.Get());

  std::vector<DestinationEntry> entries;
  ASSERT_EQ(ListDestination(entries), 0u);
  std::sort(entries.begin(), entries.end(),
            [](const DestinationEntry& a, const DestinationEntry& b) { return a.name < b.name; });
  std::vector<std::tuple<std::string, bool, std::uint64_t>> listed;
  for (const DestinationEntry& entry : entries) {
    listed.emplace_back(entry.name, entry.regular_file, entry.size);
  }
  std::vector<std::tuple<std::string, bool, std::uint64_t>> expected = {
      {"Photo.JPG", true, 5}, {"com1.txt", false, 0}, {"hidden.txt", true, 0}};
  if (link.Made()) expected.emplace_back("link", false, 0);
  expected.emplace_back("sub", false, 0);
  EXPECT_EQ(listed, expected);
  NotePrivateDirectory(INVALID_HANDLE_VALUE);
}

// Names compare as the system matches them: ordinally, letter case ignored for every letter
// that it knows in both cases, never by the bytes.
TEST(CompareNamesTest, IgnoresLetterCaseAsTheSystemMatchesNames) {
  struct {
    std::string_view a;
    std::string_view b;
    int sign;
  } const cases[] = {
      {"photo.JPG", "PHOTO.jpg", 0},
      {"été", "ÉTÉ", 0},
      {"a", "B", -1},
      {"Z", "a", 1},
      {"a2", "A", 1},
      {"a", "a0", -1},
      {"straße", "STRASSE", 1},
      {"Zoo", "été", -1},
      {"", "a", -1},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    int order = CompareNames(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " / " << c.b;
  }
}

// Every result of a walk of `folder`'s subfolders from the start, each taken after the one before.
std::vector<std::pair<Match, std::string>> Walk(const Field& folder) {
  std::vector<std::pair<Match, std::string>> walked;
  std::string after;
  for (int step = 0; step < 50; ++step) {
    Field name;
    Match match = FindNextFolder(folder, after, name);
    if (match == Match::kNone || match == Match::kFailed) break;
    walked.emplace_back(match, std::string(name.View()));
    after = name.View();
  }
  return walked;
}

std::vector<std::pair<Match, std::string>> Found(std::initializer_list<std::string> names) {
  std::vector<std::pair<Match, std::string>> found;
  for (const std::string& name : names) found.emplace_back(Match::kFound, name);
  return found;
}

// The walk gives each subfolder once, in the order in which the system matches names, whatever
// order the listing gives, and passes over what is not the user's to copy from.
TEST(FindNextFolderTest, WalksTheSubfoldersInNameOrderPassingOverWhatIsNotTheUsers) {
  struct WalkCase {
    std::string what;
    std::vector<std::wstring> folders;  // Made in this order, below src.
    std::function<void(const TempFolder&)> also;
    std::vector<std::pair<Match, std::string>> walked;
    bool link = false;  // With src\\link, a link to src\\real.
  };
  const WalkCase cases[] = {
      {"letter case ignored",
       {L"b", L"Zoo", L"C", L"\u00e9t\u00e9", L"a2", L"A"},
       {},
       Found({"A", "a2", "b", "C", "Zoo", "été"})},
      {"hidden and system folders and files",
       {L"shown", L"hidden", L"system"},
       [](const TempFolder& folder) {
         folder.WriteFile("src\\file.txt", "x");
         SetAttributes(folder, "src\\hidden", FILE_ATTRIBUTE_HIDDEN);
         SetAttributes(folder, "src\\system", FILE_ATTRIBUTE_SYSTEM);
       },
       Found({"shown"})},
      {"a link to a folder", {L"real"}, {}, Found({"real"}), true},
      {"the destination inside the source",
       {L"a", L"dst", L"z"},
       [](const TempFolder& folder) {
         ASSERT_TRUE(HoldDestination(PathIn(folder, "src\\..\\src\\DST\\")).exists);
       },
       Found({"a", "z"})},
      {"the private directory in the source held as the destination",
       {L"a", L"p", L"z"},
       [](const TempFolder& folder) {
         ASSERT_TRUE(HoldDestination(PathIn(folder, "src\\")).exists);
         static Handle private_directory;
         private_directory.Reset(CreateFileW(WidePath(folder, L"src\\p").c_str(),
                                             FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
         NotePrivateDirectory(private_directory.Get());
         private_directory.Reset();
       },
       Found({"a", "z"})},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.MakeDirectory("src");
    for (const std::wstring& name : c.folders) {
      ASSERT_TRUE(CreateDirectoryW(WidePath(folder, L"src\\" + name).c_str(), nullptr));
    }
    if (c.also) c.also(folder);
    std::optional<FolderLink> link;
    if (c.link && !link.emplace(folder, L"src\\link", L"src\\real").Made()) {
      ADD_FAILURE() << "no link to a folder can be made here";
    }
    EXPECT_EQ(Walk(PathIn(folder, "src")), c.walked);
    EXPECT_EQ(Walk(PathIn(folder, "src\\")), c.walked);
    NotePrivateDirectory(INVALID_HANDLE_VALUE);
    LetHeldDestinationGo();
  }
}

// A folder's name longer than a field holds: 100 characters of 3 bytes each in UTF-8. A Linux
// file system under Wine holds no such name, so the listing gives it after the real entries.
const std::wstring kLongName(100, L'\u5199');

bool long_name_given = false;

BOOL WINAPI ListALongNameLast(HANDLE listing, WIN32_FIND_DATAW* entry) {
  if (FindNextFileW(listing, entry)) return TRUE;
  if (GetLastError() != ERROR_NO_MORE_FILES || long_name_given) return FALSE;
  long_name_given = true;
  *entry = {};
  entry->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  kLongName.copy(entry->cFileName, kLongName.size());
  return TRUE;
}

// A name longer than a field holds is given cut at the field's end, at a character's end, never
// as a folder to walk, and the walk goes on past it.
TEST(FindNextFolderTest, ANameLongerThanAFieldIsGivenCutAndPassed) {
  TempFolder folder;
  folder.MakeDirectory("src\\a");
  ASSERT_TRUE(CreateDirectoryW(WidePath(folder, L"src\\\u5199\u5199").c_str(), nullptr));
  std::string cut;
  for (int i = 0; i < 85; ++i) cut += "写";
  struct {
    std::string_view after;
    Match match;
    std::string name;
  } const cases[] = {
      {"a", Match::kFound, "写写"},
      {"写写", Match::kNameTooLong, cut},
      {cut, Match::kNone, ""},
  };
  for (const auto& c : cases) {
    NextListingEntry = ListALongNameLast;
    long_name_given = false;
    Field name;
    Match match = FindNextFolder(PathIn(folder, "src"), c.after, name);
    NextListingEntry = FindNextFileW;
    EXPECT_EQ(match, c.match) << c.after;
    EXPECT_EQ(name.View(), c.name) << c.after;
  }
}

// The walk keeps no state: it goes on from any name, one that is there in another letter case
// or one that is gone.
TEST(FindNextFolderTest, GoesOnFromAnyName) {
  TempFolder folder;
  for (std::string_view name : {"src\\A", "src\\a2", "src\\b", "src\\C"})
    folder.MakeDirectory(name);
  struct {
    std::string_view after;
    Match match;
    std::string_view name;
  } const cases[] = {
      {"", Match::kFound, "A"},   {"a", Match::kFound, "a2"}, {"B", Match::kFound, "C"},
      {"Aa", Match::kFound, "b"}, {"c", Match::kNone, ""},    {"zz", Match::kNone, ""},
  };
  for (const auto& c : cases) {
    Field name;
    EXPECT_EQ(FindNextFolder(PathIn(folder, "src"), c.after, name), c.match) << c.after;
    EXPECT_EQ(name.View(), c.name) << c.after;
  }
}

// A folder that can't be read, at the start or midway, ends the walk there with the system's
// reason, never as a folder without subfolders.
TEST(FindNextFolderTest, AFolderThatCannotBeReadFails) {
  TempFolder folder;
  for (std::string_view name : {"src\\a", "src\\b", "src\\c", "empty"}) folder.MakeDirectory(name);
  Field name;
  EXPECT_EQ(FindNextFolder(PathIn(folder, "missing"), "", name), Match::kFailed);
  EXPECT_EQ(SearchFailure(), static_cast<SystemError>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(FindNextFolder(PathIn(folder, "empty"), "", name), Match::kNone);
  NextListingEntry = BreakAfterOneEntry;
  Match broken = FindNextFolder(PathIn(folder, "src"), "", name);
  NextListingEntry = FindNextFileW;
  EXPECT_EQ(broken, Match::kFailed);
  EXPECT_EQ(SearchFailure(), static_cast<SystemError>(ERROR_NETNAME_DELETED));
  EXPECT_TRUE(name.Empty());
}

}  // namespace
}  // namespace veltram
