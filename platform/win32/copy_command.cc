// The copy command on Win32: the system's command interpreter runs its copy command, which makes
// the copy, and the program waits for it.
//
// The two paths never enter the command line: they reach the interpreter through a variable of
// its environment, which its delayed expansion puts in place only after the line has been read,
// so that no character of a name is ever taken for anything but a name. One variable holds both
// paths, each in double quotes (which no Windows name can hold), so that the line refers to it
// once: an interpreter that looked into a value again for more references (Wine's does) finds
// no second one there that a '!' in the first path could pair with.
//
// The copy is written into a private directory beside the target, and only a whole copy is then
// moved to the target's name, by a move that fails when the name is taken. So a file that another
// program puts there meanwhile is never replaced, and a copy that fails or is interrupted never
// leaves a partial file under a name the user could take for a good copy. The private directory
// is made and opened in one step, through the destination directory, which the run holds open
// from its first copy to its end, and stays open without delete sharing while its copy runs: no
// one can rename either of them, remove it or put a junction in its place, so the copy lands in
// the directory that was made for it.
//
// A copy takes the same steps on every system, in this order: reach the paths, hold the
// destination, make a private directory in it, open the source, run the copy program, move the
// copy to its name without replacing, clear away. A step that fails says which it was and why,
// in the system's own error wherever the system gave one.
//
// The system's path functions change some names: a final dot or blank is stripped, and a device
// name stands for the device. A found name that its absolute path does not end in exactly is
// never copied, since the copy would be made from or to another name. The names that the program
// composes are counted against the system's path limit before anything is tried, and the private
// directory's name is as short as a free name can be, so that a long target path still fits.

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "platform/win32/code_page.h"
#include "platform/win32/handle.h"
#include "platform/win32/held_destination.h"

namespace veltram {

namespace {

// The variable of the interpreter's environment that holds both paths.
constexpr std::string_view kPathsVariable = "VELTRAM_COPY";
// Switches that the copy command takes from its environment before those of its command line;
// they could ask it to copy a link instead of its file, or in text mode. Never passed on.
constexpr std::string_view kCopySwitchesVariable = "COPYCMD";
// /d skips the interpreter's AutoRun commands, /v:on turns on the delayed expansion of !NAME!,
// /b copies the bytes as they are (a Ctrl+Z neither ends the source nor is added to the copy),
// and /y keeps copy from ever asking, since an answer would have to come from standard input.
// The paths' variable follows, between the exclamation marks of its delayed expansion.
constexpr std::string_view kCopyArguments = " /d /v:on /c copy /b /y ";
// The copy's name inside the private directory: one character, so that long targets still fit.
constexpr std::string_view kPrivateCopyName = "c";
// The characters of the private directory's names: no device name (con, nul, aux, prn, com1,
// lpt1 ...) can be spelled with them.
constexpr std::string_view kPrivateNameCharacters = "0123456789abcdef";
// Names tried at each length, from one character up, before a longer one is tried.
constexpr int kTriesPerLength = 8;
constexpr int kPrivateDirectoryTries = 100;
// The longest path, in the system's UTF-16 units, that the copy command and the moves reach.
constexpr std::size_t kLongestPath = MAX_PATH - 1;
// Room for an absolute path of kLongestPath units in any code page, UTF-8 included.
constexpr DWORD kPathBytes = 4 * MAX_PATH;
// Every sharing but deleting: an entry held so can't be renamed or removed meanwhile.
constexpr DWORD kShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

// What NtCreateFile gives when the name is taken.
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);

// Stops a copy at `step`: `outcome` says why, and the step gives false.
bool Fail(CopyOutcome& outcome, CopyStep step, CopyCheck check, SystemError error = 0,
          CopyResult result = CopyResult::kFailed) {
  outcome = {result, step, check, error, {}, true};
  return false;
}

// Stops a copy at `step` for the reason that the system gave for the call that has just failed.
bool FailWithLastError(CopyOutcome& outcome, CopyStep step) {
  return Fail(outcome, step, CopyCheck::kSystemError, GetLastError());
}

// An absolute path: a drive and its root directory, or a network share.
bool IsAbsolute(std::string_view path) {
  bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  bool share = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
  return drive || share;
}

// The interpreter that COMSPEC names, or else the system's own cmd.exe. Never one found in the
// current directory or along PATH, where a program of the same name could have been planted.
std::string CommandInterpreter() {
  char named[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("COMSPEC", named, sizeof named);
  if (length > 0 && length < sizeof named && IsAbsolute(std::string_view(named, length))) {
    return std::string(named, length);
  }
  char system[MAX_PATH];
  UINT system_length = GetSystemDirectoryA(system, sizeof system);
  if (system_length == 0 || system_length >= sizeof system) return {};
  return std::string(system, system_length) + "\\cmd.exe";
}

// The length of `path` as the system counts it: in UTF-16 units, whatever the code page.
std::size_t SystemLength(std::string_view path) {
  if (path.empty()) return 0;
  int units =
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  return units > 0 ? static_cast<std::size_t>(units) : path.size();
}

// The absolute path of `path`, so that the copy never depends on the interpreter's own idea of
// the current directory; false, with why in `outcome`, when the system has none for it or it is
// longer than the system's paths reach.
bool AbsolutePath(const std::string& path, std::string& absolute, CopyStep step,
                  CopyOutcome& outcome) {
  std::string full(kPathBytes, '\0');
  DWORD length = GetFullPathNameA(path.c_str(), kPathBytes, full.data(), nullptr);
  if (length == 0 && GetLastError() != ERROR_FILENAME_EXCED_RANGE) {
    return FailWithLastError(outcome, step);
  }
  full.resize(length < kPathBytes ? length : 0);
  if (full.empty() || SystemLength(full) > kLongestPath) {
    return Fail(outcome, step, CopyCheck::kPathTooLong, 0, CopyResult::kBeyondLimit);
  }
  absolute = std::move(full);
  return true;
}

// A file path that the program composed, as the system reaches it.
struct Reached {
  std::string absolute;   ///< Its absolute path.
  std::string directory;  ///< The absolute path of the directory that holds it, with a separator.
  std::string name;       ///< Its name, exactly as it was composed.
};

// Resolves `path`, a directory, a separator and a name: true when the system's absolute path of
// it is the directory's own absolute path and that exact name. A name that the path functions
// make anything else of, such as a name without its final dot or blank, or a device, is
// unreachable; either absolute path may be beyond the system's limit. Each path is split at its
// last separator that is a character of its own, never at the second byte of a character.
bool Reach(const Field& path, Reached& reached, CopyStep step, CopyOutcome& outcome) {
  std::string composed(path.View());
  if (!AbsolutePath(composed, reached.absolute, step, outcome)) return false;
  std::size_t composed_name_at = ProgramLastPartStart(composed);
  // A path that ends in a separator names a directory, never a file to copy.
  if (composed_name_at == composed.size()) return Fail(outcome, step, CopyCheck::kNotPlainFile);
  reached.name = reached.absolute.substr(ProgramLastPartStart(reached.absolute));
  if (composed_name_at == 0 || reached.name.empty() ||
      composed.compare(composed_name_at, std::string::npos, reached.name) != 0) {
    return Fail(outcome, step, CopyCheck::kNameChanged, 0, CopyResult::kUnreachable);
  }
  if (!AbsolutePath(composed.substr(0, composed_name_at), reached.directory, step, outcome)) {
    return false;
  }
  if (!EndsInSeparator(reached.directory)) reached.directory += '\\';
  if (reached.directory + reached.name != reached.absolute) {
    return Fail(outcome, step, CopyCheck::kNameChanged, 0, CopyResult::kUnreachable);
  }
  return true;
}

// What no Windows name holds, and what the copy command would read as more than a name: a
// double quote ends a path, and a star or a question mark makes it a wildcard for other files.
constexpr std::string_view kNeverInAName = "\"*?";

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// The name of an environment entry NAME=value; a leading '=' belongs to the name ("=C:=C:\").
std::string VariableName(std::string_view entry) {
  std::size_t equals = entry.find('=', 1);
  std::string name(entry.substr(0, equals));
  std::transform(name.begin(), name.end(), name.begin(), Upper);
  return name;
}

// The program's environment with the two paths set, sorted by name as the system wants it.
std::string ChildEnvironment(std::string_view source, std::string_view target) {
  std::vector<std::string> entries;
  if (char* block = GetEnvironmentStringsA()) {
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
      std::string name = VariableName(entry);
      if (name != kPathsVariable && name != kCopySwitchesVariable) entries.emplace_back(entry);
    }
    FreeEnvironmentStringsA(block);
  }
  entries.push_back(std::string(kPathsVariable) + "=\"" + std::string(source) + "\" \"" +
                    std::string(target) + "\"");
  std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return VariableName(a) < VariableName(b);
  });
  std::string block;
  for (const std::string& entry : entries) {
    block += entry;
    block.push_back('\0');
  }
  block.push_back('\0');
  return block;
}

// A number for the private directory's name that differs from one try to the next.
unsigned long PrivateNumber() {
  static unsigned long counter = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  unsigned long long mixed = static_cast<unsigned long long>(now.QuadPart) ^
                             (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                             (++counter * 0x9e3779b97f4a7c15ull);
  mixed ^= mixed >> 31;
  mixed *= 0xbf58476d1ce4e5b9ull;
  mixed ^= mixed >> 29;
  return static_cast<unsigned long>(mixed & 0xffffff);
}

// A name of `length` characters for the private directory, made of kPrivateNameCharacters.
std::string PrivateName(std::size_t length) {
  std::string name(length, '0');
  for (char& c : name) c = kPrivateNameCharacters[PrivateNumber() % kPrivateNameCharacters.size()];
  return name;
}

// Names are compared as the file system does, case ignored; private names are plain ASCII.
bool SameName(std::string_view name, std::string_view other) {
  return std::equal(name.begin(), name.end(), other.begin(), other.end(),
                    [](char a, char b) { return Upper(a) == Upper(b); });
}

// True when `path` leads to the entry that `held` is open on.
bool PathLeadsTo(const std::string& path, HANDLE held) {
  Handle now(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  return now.Valid() && GetFileInformationByHandle(now.Get(), &a) &&
         GetFileInformationByHandle(held, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Ctrl+C and Ctrl+Break reach the copy command as well, which ends at once. They are held back
// from the program while the copy runs, so that the private directory is cleared away first;
// then the program ends as it would have at once.
volatile LONG interrupted = 0;

BOOL WINAPI NoteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&interrupted, 1);
  return TRUE;
}

class HeldInterrupts {
 public:
  HeldInterrupts() { held_ = SetConsoleCtrlHandler(NoteInterrupt, TRUE) != 0; }
  ~HeldInterrupts() {
    if (held_) SetConsoleCtrlHandler(NoteInterrupt, FALSE);
  }
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;

  /// Ends the program, with the system's status for an interrupted process, when a key came.
  void EndIfInterrupted() const {
    if (InterlockedCompareExchange(&interrupted, 0, 0) != 0) ExitProcess(STATUS_CONTROL_C_EXIT);
  }

 private:
  bool held_ = false;
};

// The copy run: whether one is open, and the destination directory that it holds, from its
// first copy to its end, shared for reading and writing but not for deleting. No one can rename
// or remove it meanwhile, so every copy reaches the directory whose names were tested. A copy
// outside a run, or into another directory than the one held, holds its own.
struct CopyRunState {
  bool open = false;
  Handle destination;
  std::string destination_path;  // Its absolute path, with a separator.
};

CopyRunState run;

void LetDestinationGo() {
  run.destination.Reset();
  run.destination_path.clear();
}

// The private directory of one copy, made in the held destination directory.
struct PrivateDirectory {
  Handle handle;     // Open, with the right to remove it, and shared with no one who would.
  std::string path;  // Its absolute path, without a separator.

  std::string CopyPath() const { return path + "\\" + std::string(kPrivateCopyName); }
};

// The source file, held open for reading while its copy is made: shared with readers and
// writers, but no one can rename or remove it meanwhile.
struct HeldSource {
  Handle handle;
  unsigned long long size = 0;
};

// Makes a directory of the copy's own, named `name`, in the directory that `destination` is
// open on, and opens it by the same call, so that nothing can take its place between the two.
// Hidden, as it is the program's business only.
NTSTATUS CreatePrivateDirectory(HANDLE destination, const std::string& name, Handle& made) {
  std::wstring wide(name.begin(), name.end());
  UNICODE_STRING unicode_name;
  unicode_name.Buffer = wide.data();
  unicode_name.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  unicode_name.MaximumLength = unicode_name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicode_name, OBJ_CASE_INSENSITIVE, destination,
                             nullptr);
  IO_STATUS_BLOCK io;
  HANDLE handle = INVALID_HANDLE_VALUE;
  NTSTATUS status =
      NtCreateFile(&handle, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | DELETE | SYNCHRONIZE,
                   &attributes, &io, nullptr, FILE_ATTRIBUTE_HIDDEN, kShareAllButDelete,
                   FILE_CREATE, FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (NT_SUCCESS(status)) made.Reset(handle);
  return status;
}

// Finds the source and the target under their exact names, each within the system's paths.
bool ReachPaths(const Field& source, const Field& target, Reached& from, Reached& to,
                CopyOutcome& outcome) {
  if (!Reach(source, from, CopyStep::kReachSource, outcome) ||
      !Reach(target, to, CopyStep::kReachPaths, outcome)) {
    return false;
  }
  if (from.absolute.find_first_of(kNeverInAName) != std::string::npos) {
    return Fail(outcome, CopyStep::kReachSource, CopyCheck::kNameChanged);
  }
  if (to.absolute.find_first_of(kNeverInAName) != std::string::npos) {
    return Fail(outcome, CopyStep::kReachPaths, CopyCheck::kNameChanged);
  }
  return true;
}

// Opens the destination directory `directory` and holds it, unless the run holds it already.
bool HoldDestination(const std::string& directory, CopyOutcome& outcome) {
  if (run.destination.Valid() && run.destination_path == directory) return true;
  LetDestinationGo();
  run.destination.Reset(CreateFileA(directory.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    kShareAllButDelete, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!run.destination.Valid()) return FailWithLastError(outcome, CopyStep::kHoldDestination);
  run.destination_path = directory;
  return true;
}

// Makes the private directory in the held destination, under a name other than the target's
// and as short as a free name can be, so that a copy in it is within the system's path limit
// wherever one can be.
bool MakePrivateDirectory(const Reached& to, PrivateDirectory& work, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kMakePrivateDirectory;
  NTSTATUS status = kNameCollision;
  for (int attempt = 0; attempt < kPrivateDirectoryTries && status == kNameCollision; ++attempt) {
    std::string name = PrivateName(1 + static_cast<std::size_t>(attempt / kTriesPerLength));
    if (SystemLength(to.directory) + name.size() + 1 + kPrivateCopyName.size() > kLongestPath) {
      return Fail(outcome, kStep, CopyCheck::kPathTooLong, 0, CopyResult::kBeyondLimit);
    }
    if (SameName(name, to.name)) continue;
    status = CreatePrivateDirectory(run.destination.Get(), name, work.handle);
    if (NT_SUCCESS(status)) work.path = to.directory + name;
  }
  if (!NT_SUCCESS(status)) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, RtlNtStatusToDosError(status));
  }
  // The copy command and the move reach it by its path, which must lead to the directory made.
  if (!PathLeadsTo(work.path, work.handle.Get())) {
    return Fail(outcome, kStep, CopyCheck::kDestinationMoved);
  }
  return true;
}

// Opens the source for reading and checks that it is a plain file, whose size the copy must
// reach. A directory is opened too, so that it is told apart from a file that can't be read.
bool OpenSource(const Reached& from, HeldSource& source, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kOpenSource;
  source.handle.Reset(CreateFileA(from.absolute.c_str(), GENERIC_READ, kShareAllButDelete, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!source.handle.Valid()) return FailWithLastError(outcome, kStep);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(source.handle.Get(), &info)) {
    return FailWithLastError(outcome, kStep);
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return Fail(outcome, kStep, CopyCheck::kNotPlainFile);
  }
  source.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

// Runs the interpreter's copy from the source into the private directory, waits for it, and
// checks that it ended well and made the whole file.
bool RunCopyProgram(const Reached& from, const PrivateDirectory& work, const HeldSource& source,
                    CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kRunCopyProgram;
  std::string interpreter = CommandInterpreter();
  if (interpreter.empty()) return Fail(outcome, kStep, CopyCheck::kSystemError, ERROR_BAD_PATHNAME);
  std::string copy = work.CopyPath();
  std::string line = "\"" + interpreter + "\"" + std::string(kCopyArguments) + "!" +
                     std::string(kPathsVariable) + "!";
  std::string environment = ChildEnvironment(from.absolute, copy);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // The child inherits the handles, so it shares the program's console and standard handles.
  if (!CreateProcessA(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                      environment.data(), nullptr, &startup, &child)) {
    return FailWithLastError(outcome, kStep);
  }
  Handle process(child.hProcess);
  CloseHandle(child.hThread);
  DWORD status = 1;
  if (WaitForSingleObject(process.Get(), INFINITE) == WAIT_FAILED ||
      !GetExitCodeProcess(process.Get(), &status)) {
    return FailWithLastError(outcome, kStep);
  }
  if (status != 0) return Fail(outcome, kStep, CopyCheck::kCommandFailed);
  // A status of 0 says only that the interpreter ended content: COMSPEC may name any program,
  // and a copy cut short may still end with 0. The copy is placed only when it is as long as the
  // source was when opened, so that a part never takes a name as if it were the file.
  WIN32_FILE_ATTRIBUTE_DATA made;
  if (!GetFileAttributesExA(copy.c_str(), GetFileExInfoStandard, &made)) {
    return FailWithLastError(outcome, kStep);
  }
  unsigned long long size =
      (static_cast<unsigned long long>(made.nFileSizeHigh) << 32) | made.nFileSizeLow;
  if ((made.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || size != source.size) {
    return Fail(outcome, kStep, CopyCheck::kCopyIncomplete);
  }
  return true;
}

// Gives the copy its name by a move that fails when the name is taken.
bool MoveWithoutReplacing(const PrivateDirectory& work, const Reached& to, CopyOutcome& outcome) {
  if (MoveFileExA(work.CopyPath().c_str(), to.absolute.c_str(), 0)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    return Fail(outcome, CopyStep::kMoveToName, CopyCheck::kNameTaken);
  }
  return Fail(outcome, CopyStep::kMoveToName, CopyCheck::kSystemError, error);
}

// Says that `path`, an entry of the program's own, stays in the user's folder, and why.
void ReportLeftBehind(const std::string& path, DWORD error) {
  WriteError("%s: can't remove the program's private directory: %s",
             {path, SystemReason(static_cast<SystemError>(error))});
}

// Removes the copy when it is still in the private directory, then the directory itself, through
// its handle: its path leads there only as long as nothing was moved. What the copy came to
// stands either way, since a copy given its name is whole there; what can't be removed stays in
// the user's folder, and standard error says so, with its path.
void ClearAway(PrivateDirectory& work) {
  std::string copy = work.CopyPath();
  // The copy keeps the source's attributes, and a read-only file can't be deleted.
  SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileA(copy.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    ReportLeftBehind(work.path, GetLastError());
  } else if (FILE_DISPOSITION_INFO remove{TRUE}; !SetFileInformationByHandle(
                 work.handle.Get(), FileDispositionInfo, &remove, sizeof remove)) {
    ReportLeftBehind(work.path, GetLastError());
  }
  work.handle.Reset();
}

}  // namespace

bool ReachableExactly(const Field& path) {
  Reached reached;
  CopyOutcome outcome;
  return Reach(path, reached, CopyStep::kReachSource, outcome) ||
         outcome.check != CopyCheck::kNameChanged;
}

void BeginCopyRun(const CopySettings&) { run.open = true; }

LeftBehind EndCopyRun() {
  run.open = false;
  LetDestinationGo();
  return {};
}

CopyOutcome RunCopyCommand(const Field& source, const Field& target) {
  FlushOutput();
  CopyOutcome outcome;
  Reached from;
  Reached to;
  if (!ReachPaths(source, target, from, to, outcome)) return outcome;
  HeldInterrupts held;
  PrivateDirectory work;
  HeldSource file;
  if (HoldDestination(to.directory, outcome) && MakePrivateDirectory(to, work, outcome)) {
    if (OpenSource(from, file, outcome) && RunCopyProgram(from, work, file, outcome)) {
      MoveWithoutReplacing(work, to, outcome);
    }
  }
  file.handle.Reset();
  if (work.handle.Valid()) ClearAway(work);
  if (!run.open) LetDestinationGo();
  held.EndIfInterrupted();
  return outcome;
}

// To be replaced: the copy into the held destination, through the copy by path.
CopyOutcome CopyIntoDestination(const Field& source, std::string_view name) {
  Field target;
  if (!target.Assign({HeldDestinationPath(), name})) {
    return {CopyResult::kBeyondLimit, CopyStep::kReachPaths, CopyCheck::kPathTooLong, 0, {}, true};
  }
  return RunCopyCommand(source, target);
}

void EndInterrupted() {
  EndCopyRun();
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

bool InterpreterWouldChange(std::string_view) { return false; }

}  // namespace veltram
