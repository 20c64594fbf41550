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
// is made and opened in one step, through the held destination directory, and stays open without
// delete sharing while its copy runs: no one can rename it, remove it or put a junction in its
// place, so the copy lands in the directory that was made for it.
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
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/standard_streams.h"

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

// What NtCreateFile gives when the name is taken.
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);

// What keeps a copy from being tried: nothing, or what the copy then comes to.
using Obstacle = std::optional<CopyResult>;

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
// the current directory. `name_at` receives where its last part starts, as the system finds it:
// a backslash can also be the second byte of a character in the code pages of East Asia.
// Nothing when the path stands in no copy's way; kBeyondLimit when it is longer than the
// system's paths reach.
Obstacle AbsolutePath(const std::string& path, std::string& absolute,
                      std::size_t* name_at = nullptr) {
  std::string full(kPathBytes, '\0');
  char* name = nullptr;
  DWORD length = GetFullPathNameA(path.c_str(), kPathBytes, full.data(), &name);
  if (length == 0) {
    return GetLastError() == ERROR_FILENAME_EXCED_RANGE ? CopyResult::kBeyondLimit
                                                        : CopyResult::kFailed;
  }
  if (length >= kPathBytes) return CopyResult::kBeyondLimit;
  if (name_at) *name_at = name == nullptr ? length : static_cast<std::size_t>(name - full.data());
  full.resize(length);
  if (SystemLength(full) > kLongestPath) return CopyResult::kBeyondLimit;
  absolute = std::move(full);
  return std::nullopt;
}

// A file path that the program composed, as the system reaches it.
struct Reached {
  std::string absolute;   ///< Its absolute path.
  std::string directory;  ///< The absolute path of the directory that holds it, with a separator.
  std::string name;       ///< Its name, exactly as it was composed.
};

// Resolves `path`, a directory, a separator and a name: nothing stands in the way when the
// system's absolute path of it is the directory's own absolute path and that exact name;
// kUnreachable when the path functions make anything else of it, such as a name without its
// final dot or blank, or a device; kBeyondLimit when either absolute path is too long for the
// system.
Obstacle Reach(const Field& path, Reached& reached) {
  std::string composed(path.View());
  std::size_t name_at = 0;
  if (Obstacle obstacle = AbsolutePath(composed, reached.absolute, &name_at)) return obstacle;
  // A path that ends in a separator names a directory, never a file to copy.
  if (composed.empty() || composed.back() == '\\' || composed.back() == '/') {
    return CopyResult::kFailed;
  }
  reached.name = reached.absolute.substr(name_at);
  std::size_t composed_name_at = composed.size() - std::min(reached.name.size(), composed.size());
  if (reached.name.empty() || composed_name_at == 0 ||
      composed.compare(composed_name_at, std::string::npos, reached.name) != 0 ||
      (composed[composed_name_at - 1] != '\\' && composed[composed_name_at - 1] != '/')) {
    return CopyResult::kUnreachable;
  }
  if (Obstacle obstacle = AbsolutePath(composed.substr(0, composed_name_at), reached.directory)) {
    return obstacle;
  }
  if (reached.directory.empty() || reached.directory.back() != '\\') reached.directory += '\\';
  if (reached.directory + reached.name != reached.absolute) return CopyResult::kUnreachable;
  return std::nullopt;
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

// The size of the plain file at `path`; false for a directory or a path that holds nothing.
bool PlainFileSize(const std::string& path, unsigned long long& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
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

// The destination directory, held open while a copy is made in it, shared for reading and
// writing but not for deleting: no one can rename or remove it meanwhile, so the copy reaches
// the directory whose names were tested, and its private directory is made and cleared away
// there.
class HeldDirectory {
 public:
  explicit HeldDirectory(const std::string& path)
      : handle_(CreateFileA(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~HeldDirectory() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;

  HANDLE Handle() const { return handle_; }

 private:
  HANDLE handle_;
};

// A directory of this copy's own in the destination directory: made new, never one that was
// there already, by the same call that opens it, so that nothing can take its place between the
// two. It stays open, shared for reading and writing but not for deleting, until it is cleared
// away. Hidden, as it is the program's business only.
class PrivateDirectory {
 public:
  /// Makes one in `destination`, held open at the absolute path `directory` (which ends in a
  /// separator), under a name other than `target_name` and with a name as short as a free one can
  /// be. Unmade() tells what kept it from being made.
  PrivateDirectory(const HeldDirectory& destination, const std::string& directory,
                   std::string_view target_name) {
    for (int attempt = 0; attempt < kPrivateDirectoryTries; ++attempt) {
      std::string name = PrivateName(1 + static_cast<std::size_t>(attempt / kTriesPerLength));
      if (SystemLength(directory) + name.size() + 1 + kPrivateCopyName.size() > kLongestPath) {
        unmade_ = CopyResult::kBeyondLimit;
        return;
      }
      if (SameName(name, target_name)) continue;
      NTSTATUS status = Create(destination.Handle(), name);
      if (status == kNameCollision) continue;
      if (!NT_SUCCESS(status)) return;
      path_ = directory + name;
      unmade_ = std::nullopt;
      return;
    }
  }
  ~PrivateDirectory() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    // A handle without delete sharing keeps even the program from removing the directory.
    CloseHandle(handle_);
    RemoveDirectoryA(path_.c_str());
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  /// Nothing when the directory was made; kBeyondLimit when no name is short enough for a copy
  /// in it to be within the system's path limit; else kFailed.
  Obstacle Unmade() const { return unmade_; }
  /// The path of the copy inside it.
  std::string CopyPath() const { return path_ + "\\" + std::string(kPrivateCopyName); }

 private:
  // Names are compared as the file system does, case ignored; private names are plain ASCII.
  static bool SameName(std::string_view name, std::string_view other) {
    return std::equal(name.begin(), name.end(), other.begin(), other.end(),
                      [](char a, char b) { return Upper(a) == Upper(b); });
  }

  NTSTATUS Create(HANDLE destination, const std::string& name) {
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
        NtCreateFile(&handle, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &io, nullptr,
                     FILE_ATTRIBUTE_HIDDEN, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                     FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (NT_SUCCESS(status)) handle_ = handle;
    return status;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string path_;
  Obstacle unmade_ = CopyResult::kFailed;
};

// Runs the interpreter's copy from `source` to `target` and waits for it; true when it ended
// with status 0.
bool RunCopy(std::string_view source, std::string_view target) {
  std::string interpreter = CommandInterpreter();
  if (interpreter.empty()) return false;
  std::string line = "\"" + interpreter + "\"" + std::string(kCopyArguments) + "!" +
                     std::string(kPathsVariable) + "!";
  std::string environment = ChildEnvironment(source, target);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // The child inherits the handles, so it shares the program's console and standard handles.
  if (!CreateProcessA(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                      environment.data(), nullptr, &startup, &child)) {
    return false;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 1;
  if (!GetExitCodeProcess(child.hProcess, &status)) status = 1;
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return status == 0;
}

}  // namespace

void BeginCopyRun() {}

// Each copy has a private directory of its own, made and removed by the copy: nothing outlives it.
void EndCopyRun() {}

// The copy, without its reasons yet.
static CopyResult CopyFile(const Field& source, const Field& target) {
  FlushOutput();
  Reached from;
  Reached to;
  if (Obstacle obstacle = Reach(source, from)) return *obstacle;
  if (Obstacle obstacle = Reach(target, to)) return *obstacle;
  if (from.absolute.find_first_of(kNeverInAName) != std::string::npos ||
      to.absolute.find_first_of(kNeverInAName) != std::string::npos) {
    return CopyResult::kFailed;
  }
  unsigned long long source_size = 0;
  if (!PlainFileSize(from.absolute, source_size)) return CopyResult::kFailed;

  HeldInterrupts held;
  HeldDirectory destination(to.directory);
  if (destination.Handle() == INVALID_HANDLE_VALUE) return CopyResult::kFailed;
  bool placed = false;
  Obstacle unmade;
  {
    PrivateDirectory work(destination, to.directory, to.name);
    unmade = work.Unmade();
    if (!unmade) {
      std::string copy = work.CopyPath();
      unsigned long long copy_size = 0;
      placed = RunCopy(from.absolute, copy) && PlainFileSize(copy, copy_size) &&
               copy_size == source_size && MoveFileExA(copy.c_str(), to.absolute.c_str(), 0);
      if (!placed) {
        // The copy keeps the source's attributes, and a read-only file can't be deleted.
        SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(copy.c_str());
      }
    }
  }
  held.EndIfInterrupted();
  if (unmade) return *unmade;
  return placed ? CopyResult::kCopied : CopyResult::kFailed;
}

CopyOutcome RunCopyCommand(const Field& source, const Field& target) {
  CopyOutcome outcome;
  outcome.result = CopyFile(source, target);
  if (outcome.result != CopyResult::kCopied) outcome.step = CopyStep::kRunCopyProgram;
  return outcome;
}

}  // namespace veltram
