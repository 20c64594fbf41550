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
// leaves a partial file under a name the user could take for a good copy.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/standard_streams.h"

namespace veltram {

namespace {

constexpr std::string_view kPathsVariable = "VELTRAM_COPY";
// Switches that the copy command takes from its environment before those of its command line;
// they could ask it to copy a link instead of its file, or in text mode. Never passed on.
constexpr std::string_view kCopySwitchesVariable = "COPYCMD";
// /d skips the interpreter's AutoRun commands, /v:on turns on the delayed expansion of !NAME!,
// /b copies the bytes as they are (a Ctrl+Z neither ends the source nor is added to the copy),
// and /y keeps copy from ever asking, since an answer would have to come from standard input.
constexpr std::string_view kCopyArguments = " /d /v:on /c copy /b /y !VELTRAM_COPY!";
// The private directory's name: a dot, the program's name and a number of this copy's own.
constexpr std::string_view kPrivatePrefix = ".veltram-";
// The copy's name inside the private directory: short, so that long target names still fit.
constexpr std::string_view kPrivateCopyName = "copy";
constexpr int kPrivateDirectoryTries = 100;

// A whole path: a drive and its root directory, or a network share.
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

// The whole path of `path`, so that the copy never depends on the interpreter's own idea of the
// current directory; empty when it can't be had. `name_at` receives where its last part starts,
// as the system finds it: a backslash can also be the second byte of a character in the code
// pages of East Asia.
std::string FullPath(const char* path, std::size_t* name_at = nullptr) {
  char full[MAX_PATH];
  char* name = nullptr;
  DWORD length = GetFullPathNameA(path, sizeof full, full, &name);
  if (length == 0 || length >= sizeof full) return {};
  if (name_at) *name_at = name == nullptr ? length : static_cast<std::size_t>(name - full);
  return std::string(full, length);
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
std::string ChildEnvironment(const std::string& source, const std::string& target) {
  std::vector<std::string> entries;
  if (char* block = GetEnvironmentStringsA()) {
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
      std::string name = VariableName(entry);
      if (name != kPathsVariable && name != kCopySwitchesVariable) entries.emplace_back(entry);
    }
    FreeEnvironmentStringsA(block);
  }
  entries.push_back(std::string(kPathsVariable) + "=\"" + source + "\" \"" + target + "\"");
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

std::string Hex(unsigned long number, int digits) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (std::size_t i = text.size(); i > 0; --i, number >>= 4) text[i - 1] = kDigits[number & 0xf];
  return text;
}

// Makes a directory of this copy's own in `directory` (which ends in a separator): one that is
// new, never one that was there already. Hidden, as it is the program's business only.
bool MakePrivateDirectory(std::string_view directory, std::string& made) {
  for (int attempt = 0; attempt < kPrivateDirectoryTries; ++attempt) {
    made = std::string(directory) + std::string(kPrivatePrefix) + Hex(PrivateNumber(), 6);
    if (CreateDirectoryA(made.c_str(), nullptr)) {
      SetFileAttributesA(made.c_str(), FILE_ATTRIBUTE_HIDDEN);
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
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
volatile LONG Interrupted = 0;

BOOL WINAPI NoteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&Interrupted, 1);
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
    if (InterlockedCompareExchange(&Interrupted, 0, 0) != 0) ExitProcess(STATUS_CONTROL_C_EXIT);
  }

 private:
  bool held_ = false;
};

// The destination directory, held open while a copy is made in it, shared for reading and
// writing but not for deleting: no one can rename or remove it meanwhile, so the copy reaches
// the directory whose names were tested, and its private directory is cleared away from there.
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

 private:
  HANDLE handle_;
};

// Runs the interpreter's copy from `source` to `target` and waits for it; true when it ended
// with status 0.
bool RunCopy(const std::string& source, const std::string& target) {
  std::string interpreter = CommandInterpreter();
  if (interpreter.empty()) return false;
  std::string line = "\"" + interpreter + "\"" + std::string(kCopyArguments);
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

CopyResult RunCopyCommand(const Field& source, const Field& target) {
  FlushOutput();
  std::size_t target_name_at = 0;
  std::string source_path = FullPath(source.CStr());
  std::string target_path = FullPath(target.CStr(), &target_name_at);
  if (source_path.empty() || target_path.empty() || target_name_at == target_path.size() ||
      source_path.find_first_of(kNeverInAName) != std::string::npos ||
      target_path.find_first_of(kNeverInAName) != std::string::npos) {
    return CopyResult::kFailed;
  }
  unsigned long long source_size = 0;
  if (!PlainFileSize(source_path, source_size)) return CopyResult::kFailed;

  HeldInterrupts held;
  std::string directory = target_path.substr(0, target_name_at);
  HeldDirectory destination_directory(directory);
  bool placed = false;
  std::string work;
  if (MakePrivateDirectory(directory, work)) {
    std::string copy = work + "\\" + std::string(kPrivateCopyName);
    unsigned long long copy_size = 0;
    placed = RunCopy(source_path, copy) && PlainFileSize(copy, copy_size) &&
             copy_size == source_size && MoveFileExA(copy.c_str(), target_path.c_str(), 0);
    if (!placed) {
      // The copy keeps the source's attributes, and a read-only file can't be deleted.
      SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(copy.c_str());
    }
    RemoveDirectoryA(work.c_str());
  }
  held.EndIfInterrupted();
  return placed ? CopyResult::kCopied : CopyResult::kFailed;
}

}  // namespace veltram
