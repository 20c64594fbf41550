// The console on Win32: the console's own input and output, opened at start even when standard
// input or output is redirected; standard input and output through their handles.
//
// At the console, text passes through the console's wide calls and is turned from and into the
// program's code page here, so that a name shows and a typed path reads as the same characters
// whatever code pages the console itself was left in; those are never changed. Redirected, the
// streams are bytes of the program's code page.

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "platform/win32/code_page.h"
#include "platform/win32/key_translation.h"
#include "platform/win32/whole_characters.h"

namespace veltram {

static_assert(kRightAlt == RIGHT_ALT_PRESSED && kLeftAlt == LEFT_ALT_PRESSED &&
              kRightCtrl == RIGHT_CTRL_PRESSED && kLeftCtrl == LEFT_CTRL_PRESSED &&
              kShift == SHIFT_PRESSED && kEnhancedKey == ENHANCED_KEY);

namespace {

HANDLE StandardInputHandle = INVALID_HANDLE_VALUE;
HANDLE StandardOutputHandle = INVALID_HANDLE_VALUE;
HANDLE ConsoleInput = INVALID_HANDLE_VALUE;   // "CONIN$", or invalid without a console.
HANDLE ConsoleOutput = INVALID_HANDLE_VALUE;  // "CONOUT$", or invalid without a console.
bool HaveScreen = false;                      // The screen buffer's size and colour are known.
COORD ScreenSize{};
WORD ScreenAttribute = 0;

bool InputIsConsole = false;   // Standard input is the console: read by ReadConsoleW.
bool OutputIsConsole = false;  // Standard output is the console: written by WriteConsoleW.
unsigned CodePage = 0;         // The program's code page.
bool DoubleBytes = false;      // The code page has characters of two bytes, led by these.
LeadBytes Lead{};

std::string OutputCarry;   // The start of a character whose rest comes with the next write.
std::wstring InputCarry;   // A high surrogate whose low half comes with the next read.
std::string InputPending;  // Bytes read from the console and not yet handed out.

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

void LearnCodePage() {
  CodePage = ProgramCodePage();
  CPINFO info;
  if (CodePage == CP_UTF8 || !GetCPInfo(CodePage, &info) || info.MaxCharSize != 2) return;
  DoubleBytes = true;
  for (std::size_t i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
    for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) Lead[b] = true;
  }
}

// How much of `bytes` ends at a character's end in the program's code page.
std::size_t WholeCharacters(std::string_view bytes) {
  if (CodePage == CP_UTF8) return WholeUtf8Prefix(bytes);
  if (DoubleBytes) return WholeDoubleBytePrefix(bytes, Lead);
  return bytes.size();
}

// False when not all of `bytes` could be written; what could not is dropped.
bool WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(bytes.size());
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Standard output is a text stream: each line end goes out as carriage return and line feed.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

bool WriteConsoleWhole(std::wstring_view wide) {
  while (!wide.empty()) {
    DWORD written = 0;
    // A pair of surrogates is never split between two writes.
    std::size_t chunk = wide.size() > 4096 ? WholeUtf16Prefix(wide.substr(0, 4096)) : wide.size();
    if (!WriteConsoleW(StandardOutputHandle, wide.data(), static_cast<DWORD>(chunk), &written,
                       nullptr) ||
        written == 0) {
      return false;
    }
    wide.remove_prefix(written);
  }
  return true;
}

// Writes the whole characters of what was carried and `text`, and carries a character that
// `text` cuts off; `last` writes out what is carried, whole or not.
bool WriteConsoleText(std::string_view text, bool last = false) {
  std::string bytes = OutputCarry + WithCrLf(text);
  std::size_t whole = last ? bytes.size() : WholeCharacters(bytes);
  OutputCarry.assign(bytes, whole);
  std::wstring wide;
  CodePageToWide(CodePage, std::string_view(bytes).substr(0, whole), wide);
  return WriteConsoleWhole(wide);
}

// Reads what the console gives into InputPending: below 0 on an error, 0 at the end of the input,
// 1 otherwise (perhaps only half of a character, which waits for the next read).
long ReadConsoleText() {
  std::array<wchar_t, 256> units{};
  std::size_t carried = InputCarry.size();
  std::copy(InputCarry.begin(), InputCarry.end(), units.begin());
  DWORD count = 0;
  if (!ReadConsoleW(StandardInputHandle, units.data() + carried,
                    static_cast<DWORD>(units.size() - carried), &count, nullptr)) {
    return -1;
  }
  std::wstring_view read(units.data(), carried + count);
  std::size_t whole = count == 0 ? read.size() : WholeUtf16Prefix(read);
  InputCarry.assign(read.substr(whole));
  if (!AppendExactly(CodePage, read.substr(0, whole), InputPending)) NoteInexactInput();
  return count == 0 && InputPending.empty() ? 0 : 1;
}

bool WriteTextStream(HANDLE handle, std::string_view text) {
  return WriteAll(handle, WithCrLf(text));
}

HANDLE OpenConsole(const char* name) {
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// Console input mode 0 for as long as one key is awaited: no echo, no line editing, and Ctrl+C
// an ordinary key. The saved mode is set back however the wait ends.
class RawConsole {
 public:
  RawConsole() {
    if (!GetConsoleMode(ConsoleInput, &saved_)) return;
    active_ = SetConsoleMode(ConsoleInput, 0) != 0;
  }
  ~RawConsole() {
    if (active_) SetConsoleMode(ConsoleInput, saved_);
  }
  RawConsole(const RawConsole&) = delete;
  RawConsole& operator=(const RawConsole&) = delete;

  bool Active() const { return active_; }

 private:
  DWORD saved_ = 0;
  bool active_ = false;
};

// The codes of the last key press not yet handed out; a held key's repeats give them again.
KeyCodes PendingCodes;
std::size_t NextPendingCode = 0;
unsigned RepeatsLeft = 0;

int TakePendingCode() {
  if (NextPendingCode == PendingCodes.count && RepeatsLeft > 0) {
    --RepeatsLeft;
    NextPendingCode = 0;
  }
  if (NextPendingCode < PendingCodes.count) return PendingCodes.codes[NextPendingCode++];
  return kNoKey;
}

}  // namespace

const std::string_view kSystemHelpSwitch = "/?";

long ReadStandardInputBytes(char* buffer, std::size_t size) {
  if (InputIsConsole) {
    while (InputPending.empty()) {
      if (long result = ReadConsoleText(); result <= 0) return result;
    }
    std::size_t count = std::min(size, InputPending.size());
    std::memcpy(buffer, InputPending.data(), count);
    InputPending.erase(0, count);
    return static_cast<long>(count);
  }
  DWORD count = 0;
  if (!ReadFile(StandardInputHandle, buffer, static_cast<DWORD>(size), &count, nullptr)) {
    return -1;  // A pipe whose writer has gone ends the input as well.
  }
  return static_cast<long>(count);
}

bool WriteStandardOutputBytes(std::string_view text) {
  if (OutputIsConsole) return WriteConsoleText(text);
  return WriteTextStream(StandardOutputHandle, text);
}

void StartPlatform() {
  StandardInputHandle = GetStdHandle(STD_INPUT_HANDLE);
  StandardOutputHandle = GetStdHandle(STD_OUTPUT_HANDLE);
  LearnCodePage();
  InputIsConsole = IsConsole(StandardInputHandle);
  OutputIsConsole = IsConsole(StandardOutputHandle);
  StartStandardStreams(GetFileType(StandardOutputHandle) == FILE_TYPE_CHAR);
  ConsoleInput = OpenConsole("CONIN$");
  ConsoleOutput = OpenConsole("CONOUT$");
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (ConsoleOutput != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(ConsoleOutput, &screen)) {
    HaveScreen = true;
    ScreenSize = screen.dwSize;
    ScreenAttribute = screen.wAttributes;
  }
}

void ClearScreen() {
  if (!HaveScreen) return;
  DWORD cells = static_cast<DWORD>(ScreenSize.X) * static_cast<DWORD>(ScreenSize.Y);
  COORD home{0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterA(ConsoleOutput, ' ', cells, home, &done);
  FillConsoleOutputAttribute(ConsoleOutput, ScreenAttribute, cells, home, &done);
  SetConsoleCursorPosition(ConsoleOutput, home);
}

int ReadKey() {
  if (int code = TakePendingCode(); code != kNoKey) return code;
  if (ConsoleInput == INVALID_HANDLE_VALUE) return kNoKey;
  RawConsole raw;
  if (!raw.Active()) return kNoKey;
  for (;;) {
    INPUT_RECORD record;
    DWORD count = 0;
    // The read waits for an event; a console that gives none can't be read.
    if (!ReadConsoleInputA(ConsoleInput, &record, 1, &count) || count == 0) return kNoKey;
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    KeyEvent event;
    event.key_down = key.bKeyDown != 0;
    event.virtual_key = key.wVirtualKeyCode;
    event.scan_code = key.wVirtualScanCode;
    event.character = static_cast<unsigned char>(key.uChar.AsciiChar);
    event.control_keys = key.dwControlKeyState;
    PendingCodes = TranslateKey(event);
    if (PendingCodes.count == 0) continue;
    NextPendingCode = 0;
    RepeatsLeft = key.wRepeatCount > 1 ? key.wRepeatCount - 1u : 0u;
    return TakePendingCode();
  }
}

void ExitProgram(int status) {
  EndCopyRun();
  if (ConsoleInput != INVALID_HANDLE_VALUE) CloseHandle(ConsoleInput);
  if (ConsoleOutput != INVALID_HANDLE_VALUE) CloseHandle(ConsoleOutput);
  FlushOutput();
  if (!OutputCarry.empty()) WriteConsoleText({}, true);
  if (OutputLost()) WriteTextStream(GetStdHandle(STD_ERROR_HANDLE), kOutputLostMessage);
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace veltram
