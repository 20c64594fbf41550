// The copy command on Win32: the system's command interpreter runs its copy command, which makes
// the copy, and the program waits for it.
//
// The two paths never enter the command line: they reach the interpreter through a variable of
// its environment, which its delayed expansion puts in place only after the line has been read,
// so that no character of a name is ever taken for anything but a name. One variable holds both
// paths, each in double quotes (which no Windows name can hold), so that the line refers to it
// once: an interpreter that looked into a value again for more references (Wine's does) finds
// no second one there that a '!' in the first path could pair with. Under Wine, whose
// interpreter expands %NAME% and !NAME! inside a value once more, no path holding '%' or '!' is
// passed at all.
//
// The copy is written into a private directory in the held destination folder, and only a whole
// copy, written out to the medium, is then moved to its name, by a move through the held folder
// that fails when the name is taken. So a file that another program puts there meanwhile is
// never replaced, and a copy that fails or is interrupted never leaves a partial file under a
// name the user could take for a good copy.
//
// Nobody else can put an entry in the private directory: it is made, with an access list that
// lets in its owner alone and inherits nothing, and opened by one call, through the destination
// folder held, and stays open without delete sharing while its copy runs. The copy's own name
// in it is then made exclusively and held open, shared for the interpreter's writes but not for
// deleting or renaming, until the copy has been placed: an entry found there is refused, and
// none can take its place. Before the move the copy must still be that one plain file, with no
// second name that would lead a write elsewhere.
//
// Each copy makes its own private directory and removes it again. The interpreter's start costs
// far more than a directory; and the directory's name, one or two characters so that a target
// near the system's path limit still fits through it, is chosen knowing the target's name.
//
// A copy takes the same steps on every system, in this order: reach the paths, hold the
// destination, make a private directory in it, open the source, run the copy program, flush the
// copy, verify it when asked, move it to its name without replacing, clear away. A step that
// fails says which it was and why, in the system's own error wherever the system gave one.
//
// Every path that the copy takes is text already checked to be whole in the program's code
// page: the answers as typed, and names that the listing gave only once their UTF-16 form held
// exactly there. The system's A calls turn such text into UTF-16 through that same code page,
// exactly, and the interpreter's environment is passed as the same bytes; the listing alone must
// use the W calls, since it is where names come from the system, and only there can a name that
// the code page can't hold be told from one that it can.
//
// The system's path functions change some names: a final dot or blank is stripped, and a device
// name stands for the device. A found name that its absolute path does not end in exactly is
// never copied, since the copy would be made from or to another name. The names that the program
// composes are counted against the system's path limit before anything is tried.

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/compare_blocks.h"
#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "platform/win32/code_page.h"
#include "platform/win32/handle.h"
#include "platform/win32/held_destination.h"
#include "text/progress.h"

namespace veltram {

namespace {

// The variable of the interpreter's environment that holds both paths.
constexpr std::string_view kPathsVariable = "VELTRAM_COPY";
// Switches that the copy command takes from its environment before those of its command line;
// they could ask it to copy a link instead of its file, or in text mode. Never passed on.
constexpr std::string_view kCopySwitchesVariable = "COPYCMD";
// /d skips the interpreter's AutoRun commands, /v:on turns on the delayed expansion of !NAME!,
// /b copies the bytes as they are (a Ctrl+Z neither ends the source nor is added to the copy),
// and /y keeps copy from asking about the copy's own name, which the program made for it.
// The paths' variable follows, between the exclamation marks of its delayed expansion.
constexpr std::string_view kCopyArguments = " /d /v:on /c copy /b /y ";
// The copy's name inside the private directory: one character, so that long targets still fit.
constexpr std::string_view kPrivateCopyName = "c";
constexpr std::wstring_view kWidePrivateCopyName = L"c";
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
// How often the wait for the interpreter looks up from it, how long a copy runs before its
// progress is shown, and how often the progress is shown then.
constexpr DWORD kWaitSlice = 50;
constexpr ULONGLONG kProgressAfter = 500;
constexpr ULONGLONG kProgressEvery = 250;
// The read-back of a copy past the system's cache (FILE_FLAG_NO_BUFFERING, as NtCreateFile
// takes it) reads whole sectors into a buffer aligned to them: a block of kCompareBlock is a
// multiple of every sector size, and a page is aligned to every sector.
constexpr ULONG kUnbufferedRead = FILE_NO_INTERMEDIATE_BUFFERING | FILE_SEQUENTIAL_ONLY;

// What NtCreateFile gives when the name is taken, and when nothing has it.
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);

// Stops a copy at `step`: `outcome` says why, and the step gives false.
bool Fail(CopyOutcome& outcome, CopyStep step, CopyCheck check, SystemError error = 0,
          CopyResult result = CopyResult::kFailed) {
  outcome.result = result;
  outcome.step = step;
  outcome.check = check;
  outcome.error = error;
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
bool Reach(std::string_view path, Reached& reached, CopyStep step, CopyOutcome& outcome) {
  std::string composed(path);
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

// What tells one file from another on a volume.
struct Identity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  DWORD links = 0;
  DWORD attributes = 0;
  unsigned long long size = 0;
};

bool IdentityOf(HANDLE handle, Identity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity = {info.dwVolumeSerialNumber,
              info.nFileIndexHigh,
              info.nFileIndexLow,
              info.nNumberOfLinks,
              info.dwFileAttributes,
              (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
  return true;
}

bool SameFile(const Identity& a, const Identity& b) {
  return a.volume == b.volume && a.high == b.high && a.low == b.low;
}

// True when `handle` is open on the file `made`, of the same directory: the file's number on its
// volume alone, which the system gives even where it can no longer tell the volume by the
// file's path.
bool SameFileHere(HANDLE handle, const Identity& made) {
  constexpr auto kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);
  IO_STATUS_BLOCK io;
  LARGE_INTEGER number;
  if (!NT_SUCCESS(
          NtQueryInformationFile(handle, &io, &number, sizeof number, kFileInternalInformation))) {
    return false;
  }
  return static_cast<DWORD>(number.HighPart) == made.high && number.LowPart == made.low;
}

// True when `path` leads to the entry that `held` is open on.
bool PathLeadsTo(const std::string& path, HANDLE held) {
  Handle now(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  Identity a;
  Identity b;
  return now.Valid() && IdentityOf(now.Get(), a) && IdentityOf(held, b) && SameFile(a, b);
}

// Ctrl+C and Ctrl+Break reach the copy command as well, which ends at once. They are held back
// from the program while the copy runs, so that what the copy left is cleared away first and
// the copy run can say which file was not copied; the program then ends as it would have.
volatile LONG interrupted = 0;

BOOL WINAPI NoteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&interrupted, 1);
  return TRUE;
}

bool Interrupted() { return InterlockedCompareExchange(&interrupted, 0, 0) != 0; }

class HeldInterrupts {
 public:
  HeldInterrupts() { held_ = SetConsoleCtrlHandler(NoteInterrupt, TRUE) != 0; }
  ~HeldInterrupts() {
    if (held_) SetConsoleCtrlHandler(NoteInterrupt, FALSE);
  }
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;

 private:
  bool held_ = false;
};

// The run's settings, from BeginCopyRun to EndCopyRun.
CopySettings settings;

// An access list that lets in the program's own user alone, inherited from nowhere and passed
// on to nothing: so that nobody else can put an entry in the private directory, whatever the
// destination folder lets others do.
class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token = INVALID_HANDLE_VALUE;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    Handle held(token);
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenUser, user_, sizeof user_, &size)) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
    auto* acl = reinterpret_cast<PACL>(acl_);
    ready_ = InitializeAcl(acl, sizeof acl_, ACL_REVISION) &&
             AddAccessAllowedAceEx(acl, ACL_REVISION, 0, FILE_ALL_ACCESS, sid) &&
             InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
             SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  /// The descriptor; null when the user could not be told, and nothing must be made with it.
  PSECURITY_DESCRIPTOR Descriptor() { return ready_ ? &descriptor_ : nullptr; }

 private:
  alignas(8) unsigned char user_[256] = {};
  alignas(8) unsigned char acl_[256] = {};
  SECURITY_DESCRIPTOR descriptor_{};
  bool ready_ = false;
};

// The private directory of one copy, made in the held destination folder, and the copy's own
// name in it.
struct PrivateDirectory {
  Handle handle;     // Open, with the right to remove it, and shared with no one who would.
  std::string path;  // Its absolute path, without a separator.
  Handle copy;       // The copy's name, made by the program and held until the copy is placed.
  Identity made;     // The copy's file as it was made.
  bool copy_made = false;
  bool copy_placed = false;

  std::string CopyPath() const { return path + "\\" + std::string(kPrivateCopyName); }
};

// The source file, held open for reading while its copy is made: shared with readers and
// writers, but no one can rename or remove it meanwhile.
struct HeldSource {
  Handle handle;
  unsigned long long size = 0;
};

UNICODE_STRING Counted(std::wstring& text) {
  UNICODE_STRING counted;
  counted.Buffer = text.data();
  counted.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
  counted.MaximumLength = counted.Length;
  return counted;
}

// Opens the entry `name` of the directory that `parent` is open on, by `disposition`: made
// there by this very call with FILE_CREATE, so that nothing can take its place between the two,
// and a name already there is never opened (kNameCollision); or the entry itself, never
// followed, with FILE_OPEN.
NTSTATUS OpenIn(HANDLE parent, std::wstring name, ACCESS_MASK access, ULONG disposition,
                ULONG attributes, ULONG options, PSECURITY_DESCRIPTOR descriptor, Handle& opened) {
  UNICODE_STRING counted = Counted(name);
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &counted, OBJ_CASE_INSENSITIVE, parent, descriptor);
  IO_STATUS_BLOCK io;
  HANDLE handle = INVALID_HANDLE_VALUE;
  NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes,
                                 kShareAllButDelete, disposition,
                                 options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (NT_SUCCESS(status)) opened.Reset(handle);
  return status;
}

NTSTATUS CreateIn(HANDLE parent, std::wstring name, ACCESS_MASK access, ULONG attributes,
                  ULONG options, PSECURITY_DESCRIPTOR descriptor, Handle& made) {
  return OpenIn(parent, std::move(name), access, FILE_CREATE, attributes, options, descriptor,
                made);
}

// Finds the source and the target under their exact names, each within the system's paths, and
// neither changed by the interpreter that the copy command runs in.
bool ReachPaths(const Field& source, std::string_view name, Reached& from, Reached& to,
                CopyOutcome& outcome) {
  const std::string& destination = HeldDestinationPath();
  if (destination.empty()) {
    return Fail(outcome, CopyStep::kHoldDestination, CopyCheck::kSystemError, ERROR_INVALID_HANDLE);
  }
  // The held folder's absolute path and the name: longer than a typed path may be, and counted
  // against the system's limit alone.
  std::string target = destination + std::string(name);
  if (!Reach(source.View(), from, CopyStep::kReachSource, outcome) ||
      !Reach(target, to, CopyStep::kReachPaths, outcome)) {
    return false;
  }
  // A name with a separator would lead out of the held folder.
  if (to.directory != destination) {
    return Fail(outcome, CopyStep::kReachPaths, CopyCheck::kNameChanged, 0,
                CopyResult::kUnreachable);
  }
  if (from.absolute.find_first_of(kNeverInAName) != std::string::npos) {
    return Fail(outcome, CopyStep::kReachSource, CopyCheck::kNameChanged);
  }
  if (to.absolute.find_first_of(kNeverInAName) != std::string::npos) {
    return Fail(outcome, CopyStep::kReachPaths, CopyCheck::kNameChanged);
  }
  if (InterpreterWouldChange(from.absolute)) {
    return Fail(outcome, CopyStep::kReachSource, CopyCheck::kInterpreterChanges);
  }
  if (InterpreterWouldChange(to.absolute)) {
    return Fail(outcome, CopyStep::kReachPaths, CopyCheck::kInterpreterChanges);
  }
  return true;
}

// The destination folder, held since its answer, must still be where its path leads: the names
// were tested there, and the copy command reaches the private directory by that path.
bool HoldDestination(CopyOutcome& outcome) {
  if (HeldDestination() == INVALID_HANDLE_VALUE) {
    return Fail(outcome, CopyStep::kHoldDestination, CopyCheck::kSystemError, ERROR_INVALID_HANDLE);
  }
  if (!DestinationInPlace()) {
    return Fail(outcome, CopyStep::kHoldDestination, CopyCheck::kDestinationMoved);
  }
  return true;
}

// Makes the private directory in the held destination, under a name other than the target's
// and as short as a free name can be, so that a copy in it is within the system's path limit
// wherever one can be; its owner alone may enter it.
bool MakePrivateDirectory(const Reached& to, PrivateDirectory& work, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kMakePrivateDirectory;
  OwnerOnly owner_only;
  if (owner_only.Descriptor() == nullptr) return FailWithLastError(outcome, kStep);
  NTSTATUS status = kNameCollision;
  for (int attempt = 0; attempt < kPrivateDirectoryTries && status == kNameCollision; ++attempt) {
    std::string name = PrivateName(1 + static_cast<std::size_t>(attempt / kTriesPerLength));
    if (SystemLength(to.directory) + name.size() + 1 + kPrivateCopyName.size() > kLongestPath) {
      return Fail(outcome, kStep, CopyCheck::kPathTooLong, 0, CopyResult::kBeyondLimit);
    }
    if (SameName(name, to.name)) continue;
    // Hidden, as it is the program's business only.
    status =
        CreateIn(HeldDestination(), std::wstring(name.begin(), name.end()),
                 FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_READ_ATTRIBUTES | DELETE,
                 FILE_ATTRIBUTE_HIDDEN, FILE_DIRECTORY_FILE, owner_only.Descriptor(), work.handle);
    if (NT_SUCCESS(status)) work.path = to.directory + name;
  }
  if (!NT_SUCCESS(status)) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, RtlNtStatusToDosError(status));
  }
  // A listing or a walk that meets it while it stands leaves it out, as the program's own.
  NotePrivateDirectory(work.handle.Get());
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
  Identity info;
  if (!IdentityOf(source.handle.Get(), info)) return FailWithLastError(outcome, kStep);
  if (info.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return Fail(outcome, kStep, CopyCheck::kNotPlainFile);
  }
  source.size = info.size;
  return true;
}

// A handle of ours that a child may inherit as one of its standard handles; the handle itself
// when it can't be duplicated, or is none.
Handle Inheritable(DWORD which) {
  HANDLE own = GetStdHandle(which);
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (own == nullptr || own == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return Handle();
  }
  return Handle(copy);
}

// The progress of a copy that takes long, read from the size of the copy held.
class Progress {
 public:
  Progress(const PrivateDirectory& work, const HeldSource& source)
      : work_(work), source_(source), start_(GetTickCount64()) {}
  ~Progress() {
    if (shown_) EraseProgress();
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  /// Shows how far the copy has got, once it has run long enough, a few times a second.
  void Update() {
    ULONGLONG now = GetTickCount64();
    if (now - start_ < kProgressAfter || (shown_ && now - last_ < kProgressEvery)) return;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(work_.copy.Get(), &size) || size.QuadPart < 0) return;
    Show(static_cast<unsigned long long>(size.QuadPart), now);
  }

  /// The whole copy written, while it is written out to the medium; only when shown already.
  void Written() {
    if (shown_) Show(source_.size, GetTickCount64());
  }

 private:
  void Show(unsigned long long done, ULONGLONG now) {
    ShowProgress(ProgressLine(std::min(done, source_.size), source_.size, (now - start_) / 1000.0));
    shown_ = true;
    last_ = now;
  }

  const PrivateDirectory& work_;
  const HeldSource& source_;
  ULONGLONG start_;
  ULONGLONG last_ = 0;
  bool shown_ = false;
};

// Makes the copy's name in the private directory, exclusively, and holds it for writing, shared
// with the interpreter's copy but with no one who would remove or rename it. A name that is
// already there was put there by another program.
bool MakeCopyName(PrivateDirectory& work, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kRunCopyProgram;
  NTSTATUS status = CreateIn(work.handle.Get(), std::wstring(kWidePrivateCopyName),
                             GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_ATTRIBUTE_NORMAL,
                             FILE_NON_DIRECTORY_FILE, nullptr, work.copy);
  if (status == kNameCollision) return Fail(outcome, kStep, CopyCheck::kPlanted);
  if (!NT_SUCCESS(status)) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, RtlNtStatusToDosError(status));
  }
  work.copy_made = true;
  if (!IdentityOf(work.copy.Get(), work.made)) return FailWithLastError(outcome, kStep);
  return true;
}

// The entry at the copy's name is no longer the file that the program made there: another
// program put it in its place, and it is not the program's to remove.
bool NotOurs(PrivateDirectory& work, CopyOutcome& outcome,
             CopyStep step = CopyStep::kRunCopyProgram) {
  work.copy_made = false;
  return Fail(outcome, step, CopyCheck::kPlanted);
}

// Starts the interpreter with `line` and waits for it while the progress is shown; false, with
// why in `outcome`, when it can't start or the run is interrupted. What the interpreter prints
// goes to standard error: standard output holds the program's own lines alone.
bool RunInterpreter(const std::string& interpreter, std::string line, std::string environment,
                    Progress& progress, DWORD& status, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kRunCopyProgram;
  Handle input = Inheritable(STD_INPUT_HANDLE);
  Handle output = Inheritable(STD_ERROR_HANDLE);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.Valid() ? input.Get() : nullptr;
  startup.hStdOutput = output.Valid() ? output.Get() : nullptr;
  startup.hStdError = startup.hStdOutput;
  PROCESS_INFORMATION child{};
  // The child inherits the handles, so it shares the program's console.
  if (!CreateProcessA(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                      environment.data(), nullptr, &startup, &child)) {
    return FailWithLastError(outcome, kStep);
  }
  Handle process(child.hProcess);
  CloseHandle(child.hThread);
  for (;;) {
    DWORD waited = WaitForSingleObject(process.Get(), kWaitSlice);
    if (waited == WAIT_OBJECT_0) break;
    if (waited == WAIT_FAILED) return FailWithLastError(outcome, kStep);
    if (Interrupted()) {
      // The interpreter shares the console and ends by the same key; one that does not is ended.
      if (WaitForSingleObject(process.Get(), 1000) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), STATUS_CONTROL_C_EXIT);
        WaitForSingleObject(process.Get(), INFINITE);
      }
      return Fail(outcome, kStep, CopyCheck::kInterrupted, 0, CopyResult::kInterrupted);
    }
    progress.Update();
  }
  if (Interrupted()) {
    return Fail(outcome, kStep, CopyCheck::kInterrupted, 0, CopyResult::kInterrupted);
  }
  if (!GetExitCodeProcess(process.Get(), &status)) return FailWithLastError(outcome, kStep);
  return true;
}

// Runs the interpreter's copy from the source into the copy's name in the private directory and
// checks that it ended well and made the whole file, there, in the file that the program made.
bool RunCopyProgram(const Reached& from, PrivateDirectory& work, const HeldSource& source,
                    Progress& progress, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kRunCopyProgram;
  if (!MakeCopyName(work, outcome)) return false;
  std::string interpreter = CommandInterpreter();
  if (interpreter.empty()) return Fail(outcome, kStep, CopyCheck::kSystemError, ERROR_BAD_PATHNAME);
  std::string copy = work.CopyPath();
  std::string line = "\"" + interpreter + "\"" + std::string(kCopyArguments) + "!" +
                     std::string(kPathsVariable) + "!";
  std::string environment = ChildEnvironment(from.absolute, copy);
  // The interpreter reaches the copy's name by its path, which must lead to the file made.
  if (!PathLeadsTo(copy, work.copy.Get())) {
    return Fail(outcome, kStep, CopyCheck::kDestinationMoved);
  }
  DWORD status = 1;
  if (!RunInterpreter(interpreter, line, environment, progress, status, outcome)) return false;
  LARGE_INTEGER written{};
  if (status != 0 && GetFileSizeEx(work.copy.Get(), &written) && written.QuadPart == 0) {
    // A copy command that wrote nothing may be one that shares the name with no one, not even
    // with the program's hold: it runs once more with the name let go, the private directory's
    // access list alone keeping everyone else out, and the name is held again after it.
    work.copy.Reset();
    if (!RunInterpreter(interpreter, line, environment, progress, status, outcome)) return false;
    NTSTATUS reopened = OpenIn(
        work.handle.Get(), std::wstring(kWidePrivateCopyName), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
        FILE_OPEN, 0, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, nullptr, work.copy);
    if (reopened == kNameNotFound) {
      work.copy_made = false;
      return Fail(outcome, kStep, CopyCheck::kCommandFailed);
    }
    if (!NT_SUCCESS(reopened)) {
      return Fail(outcome, kStep, CopyCheck::kSystemError, RtlNtStatusToDosError(reopened));
    }
    if (!SameFileHere(work.copy.Get(), work.made)) return NotOurs(work, outcome);
  }
  if (status != 0) {
    // A copy command that found no way to the copy's name: the folders were moved meanwhile.
    if (!PathLeadsTo(copy, work.copy.Get())) {
      return Fail(outcome, kStep, CopyCheck::kDestinationMoved);
    }
    return Fail(outcome, kStep, CopyCheck::kCommandFailed);
  }
  // A status of 0 says only that the interpreter ended content: COMSPEC may name any program,
  // and a copy cut short may still end with 0. The copy is placed only when it is as long as the
  // source was when opened, so that a part never takes a name as if it were the file; and only
  // when it is still the one plain file that the program made, under that name alone, so that
  // the write went nowhere else.
  Identity now;
  if (!IdentityOf(work.copy.Get(), now)) return FailWithLastError(outcome, kStep);
  if (!SameFile(now, work.made) || !PathLeadsTo(copy, work.copy.Get())) {
    return NotOurs(work, outcome);
  }
  if (now.links != 1 ||
      (now.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    return Fail(outcome, kStep, CopyCheck::kPlanted);
  }
  if (now.size != source.size) return Fail(outcome, kStep, CopyCheck::kCopyIncomplete);
  return true;
}

// Writes the copy out to the medium, so that it takes its name only once a power cut can no
// longer take it away.
bool FlushCopy(const PrivateDirectory& work, Progress& progress, CopyOutcome& outcome) {
  progress.Written();
  if (!FlushFileBuffers(work.copy.Get())) return FailWithLastError(outcome, CopyStep::kFlushCopy);
  if (Interrupted()) {
    return Fail(outcome, CopyStep::kFlushCopy, CopyCheck::kInterrupted, 0,
                CopyResult::kInterrupted);
  }
  return true;
}

// A block of memory aligned to every sector size, for the reads past the system's cache.
class AlignedBlock {
 public:
  AlignedBlock()
      : data_(static_cast<char*>(
            VirtualAlloc(nullptr, kCompareBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {}
  ~AlignedBlock() {
    if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
  }
  AlignedBlock(const AlignedBlock&) = delete;
  AlignedBlock& operator=(const AlignedBlock&) = delete;
  char* Data() const { return data_; }

 private:
  char* data_;
};

// A file that the read-back compares: the source through the cache, the copy past it, into
// `aligned`.
struct ReadBack {
  HANDLE handle;
  char* aligned;  // Null for a file read through the cache.
};

long ReadBlock(ReadBack file, char* block, std::size_t size) {
  char* into = file.aligned != nullptr ? file.aligned : block;
  DWORD count = 0;
  // The whole block, a multiple of the sector size; the last read of a file gives what is left.
  if (!ReadFile(file.handle, into, static_cast<DWORD>(size), &count, nullptr)) return -1;
  if (file.aligned != nullptr) std::memcpy(block, file.aligned, count);
  return static_cast<long>(count);
}

// Reads the copy back from the medium, past the system's cache, and compares it with its source
// byte for byte, when the run asks for it: a copy that differs never takes its name.
bool VerifyCopy(PrivateDirectory& work, const HeldSource& source, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kVerifyCopy;
  if (!settings.verify) return true;
  Handle copy;
  NTSTATUS opened =
      OpenIn(work.handle.Get(), std::wstring(kWidePrivateCopyName), GENERIC_READ, FILE_OPEN, 0,
             kUnbufferedRead | FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, nullptr, copy);
  if (!NT_SUCCESS(opened)) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, RtlNtStatusToDosError(opened));
  }
  Identity read;
  if (!IdentityOf(copy.Get(), read)) return FailWithLastError(outcome, kStep);
  if (!SameFile(read, work.made)) return NotOurs(work, outcome, kStep);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(source.handle.Get(), start, nullptr, FILE_BEGIN)) {
    return FailWithLastError(outcome, kStep);
  }
  AlignedBlock aligned;
  if (aligned.Data() == nullptr) return FailWithLastError(outcome, kStep);
  Comparison compared = CompareBlocks(ReadBack{source.handle.Get(), nullptr},
                                      ReadBack{copy.Get(), aligned.Data()}, ReadBlock);
  switch (compared.sameness) {
    case Sameness::kSame:
      return true;
    case Sameness::kFailed:
      return Fail(outcome, kStep, CopyCheck::kSystemError, compared.failure.error);
    case Sameness::kDifferent:
    case Sameness::kNotRegularFile:
      break;
  }
  return Fail(outcome, kStep, CopyCheck::kCopyDiffers);
}

// Gives the copy its name in the held destination folder, whose path still leads to it, by a
// move that fails when the name is taken. The copy's name is let go only now, and the file moved
// must still be the one made.
bool MoveWithoutReplacing(PrivateDirectory& work, const Reached& to, CopyOutcome& outcome) {
  constexpr CopyStep kStep = CopyStep::kMoveToName;
  if (!DestinationInPlace()) return Fail(outcome, kStep, CopyCheck::kDestinationMoved);
  std::wstring wide_target;
  if (!CodePageToWide(ProgramCodePage(), to.absolute, wide_target)) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, ERROR_INVALID_NAME);
  }
  // The copy is held for writing, which a move can't share; the private directory keeps
  // everyone else out between the two.
  work.copy.Reset();
  Handle moving;
  NTSTATUS opened =
      OpenIn(work.handle.Get(), std::wstring(kWidePrivateCopyName), DELETE | FILE_READ_ATTRIBUTES,
             FILE_OPEN, 0, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, nullptr, moving);
  if (!NT_SUCCESS(opened)) {
    return Fail(outcome, kStep, CopyCheck::kSystemError, RtlNtStatusToDosError(opened));
  }
  Identity now;
  if (!IdentityOf(moving.Get(), now)) return FailWithLastError(outcome, kStep);
  if (!SameFile(now, work.made)) return NotOurs(work, outcome, kStep);
  if (now.links != 1 || (now.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return Fail(outcome, kStep, CopyCheck::kPlanted);
  }
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + wide_target.size() * sizeof(WCHAR));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(wide_target.size() * sizeof(WCHAR));
  std::memcpy(rename->FileName, wide_target.data(), rename->FileNameLength);
  if (SetFileInformationByHandle(moving.Get(), FileRenameInfo, rename,
                                 static_cast<DWORD>(buffer.size()))) {
    work.copy_placed = true;
    return true;
  }
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    return Fail(outcome, kStep, CopyCheck::kNameTaken);
  }
  return Fail(outcome, kStep, CopyCheck::kSystemError, error);
}

// Removes the copy when it is still in the private directory, then the directory itself, through
// its handle: its path leads there only as long as nothing was moved. An entry that another
// program put there stays, and the directory with it. What the copy came to stands either way,
// since a copy given its name is whole there; what can't be removed comes back as left behind,
// with its path.
void ClearAway(PrivateDirectory& work, CopyOutcome& outcome) {
  work.copy.Reset();
  if (work.copy_made && !work.copy_placed) {
    // Through the private directory held, whatever its path leads to now.
    Handle copy;
    NTSTATUS status = OpenIn(work.handle.Get(), std::wstring(kWidePrivateCopyName),
                             DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_OPEN, 0,
                             FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, nullptr, copy);
    // The copy keeps the source's attributes, and a read-only file can't be deleted.
    FILE_BASIC_INFO plain{};
    plain.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    FILE_DISPOSITION_INFO remove{TRUE};
    if (!NT_SUCCESS(status)) {
      if (status != kNameNotFound) {
        outcome.left_behind = {work.path, RtlNtStatusToDosError(status)};
      }
    } else if (!SameFileHere(copy.Get(), work.made)) {
      outcome.left_behind = {work.path, ERROR_DIR_NOT_EMPTY};
    } else if (!SetFileInformationByHandle(copy.Get(), FileBasicInfo, &plain, sizeof plain) ||
               !SetFileInformationByHandle(copy.Get(), FileDispositionInfo, &remove,
                                           sizeof remove)) {
      outcome.left_behind = {work.path, GetLastError()};
    }
  }
  if (FILE_DISPOSITION_INFO remove{TRUE};
      outcome.left_behind.Empty() &&
      !SetFileInformationByHandle(work.handle.Get(), FileDispositionInfo, &remove, sizeof remove)) {
    outcome.left_behind = {work.path, GetLastError()};
  }
  NotePrivateDirectory(INVALID_HANDLE_VALUE);
  work.handle.Reset();
}

}  // namespace

bool ReachableExactly(const Field& path) {
  Reached reached;
  CopyOutcome outcome;
  return Reach(path.View(), reached, CopyStep::kReachSource, outcome) ||
         outcome.check != CopyCheck::kNameChanged;
}

void BeginCopyRun(const CopySettings& run_settings) { settings = run_settings; }

LeftBehind EndCopyRun() {
  settings = {};
  LetHeldDestinationGo();
  // Each copy clears its own private directory away: the run keeps none.
  return {};
}

CopyOutcome RunCopyCommand(const Field& source, std::string_view name) {
  FlushOutput();
  CopyOutcome outcome;
  // A key that came after the last copy took its name ends the run before this one starts.
  if (Interrupted()) {
    Fail(outcome, CopyStep::kRunCopyProgram, CopyCheck::kInterrupted, 0, CopyResult::kInterrupted);
    return outcome;
  }
  Reached from;
  Reached to;
  if (!ReachPaths(source, name, from, to, outcome) || !HoldDestination(outcome)) return outcome;
  HeldInterrupts held;
  PrivateDirectory work;
  HeldSource file;
  Progress progress(work, file);
  if (MakePrivateDirectory(to, work, outcome) && OpenSource(from, file, outcome) &&
      RunCopyProgram(from, work, file, progress, outcome) && FlushCopy(work, progress, outcome) &&
      VerifyCopy(work, file, outcome)) {
    MoveWithoutReplacing(work, to, outcome);
  }
  file.handle.Reset();
  if (work.handle.Valid()) ClearAway(work, outcome);
  // A step that failed for the system's reason while the destination was moved away failed
  // because of the move, which is what the line must say.
  if (outcome.result == CopyResult::kFailed && outcome.check == CopyCheck::kSystemError &&
      !DestinationInPlace()) {
    Fail(outcome, outcome.step, CopyCheck::kDestinationMoved);
  }
  if (outcome.result == CopyResult::kCopied) outcome.bytes = file.size;
  return outcome;
}

void EndInterrupted() {
  // ExitProgram ends the copy run first.
  ExitProgram(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

bool InterpreterWouldChange(std::string_view text) {
  // Wine's ntdll says which Wine it is; Windows' own has no such export.
  static const bool under_wine =
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  return under_wine && text.find_first_of("%!") != std::string_view::npos;
}

}  // namespace veltram
