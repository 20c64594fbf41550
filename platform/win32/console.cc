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
#include "platform/win32/held_destination.h"
#include "platform/win32/key_translation.h"
#include "platform/win32/whole_characters.h"

namespace veltram {

static_assert(kRightAlt == RIGHT_ALT_PRESSED && kLeftAlt == LEFT_ALT_PRESSED &&
              kRightCtrl == RIGHT_CTRL_PRESSED && kLeftCtrl == LEFT_CTRL_PRESSED &&
              kShift == SHIFT_PRESSED && kEnhancedKey == ENHANCED_KEY);

namespace {

// Everything the console keeps between calls.
struct ConsoleState {
  HANDLE standard_input = INVALID_HANDLE_VALUE;
  HANDLE standard_output = INVALID_HANDLE_VALUE;
  HANDLE standard_error = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;   // "CONIN$", or invalid without a console.
  HANDLE output = INVALID_HANDLE_VALUE;  // "CONOUT$", or invalid without a console.
  bool have_screen = false;              // The screen buffer's size and colour are known.
  COORD screen_size{};
  WORD screen_attribute = 0;

  bool input_is_console = false;   // Standard input is the console: read by ReadConsoleW.
  bool output_is_console = false;  // Standard output is the console: written by WriteConsoleW.
  bool error_is_console = false;   // Standard error is the console: written by WriteConsoleW.
  unsigned code_page = 0;          // The program's code page.
  bool double_bytes = false;       // The code page has characters of two bytes, led by these.
  LeadBytes lead{};

  std::string output_carry;   // The start of a character whose rest comes with the next write.
  std::wstring input_carry;   // A high surrogate whose low half comes with the next read.
  std::string input_pending;  // Bytes read from the console and not yet handed out.

  bool progress_shown = false;  // A progress line stands on the row of the console's cursor.

  // The codes of the last key press not yet handed out; a held key's repeats give them again.
  KeyCodes pending_codes;
  std::size_t next_pending_code = 0;
  unsigned repeats_left = 0;
};

ConsoleState console;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

void LearnCodePage() {
  console.code_page = ProgramCodePage();
  CPINFO info;
  if (console.code_page == CP_UTF8 || !GetCPInfo(console.code_page, &info) || info.MaxCharSize != 2)
    return;
  console.double_bytes = true;
  for (std::size_t i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
    for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) console.lead[b] = true;
  }
}

// How much of `bytes` ends at a character's end in the program's code page.
std::size_t WholeCharacters(std::string_view bytes) {
  if (console.code_page == CP_UTF8) return WholeUtf8Prefix(bytes);
  if (console.double_bytes) return WholeDoubleBytePrefix(bytes, console.lead);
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

bool WriteConsoleWhole(HANDLE handle, std::wstring_view wide) {
  while (!wide.empty()) {
    DWORD written = 0;
    // A pair of surrogates is never split between two writes.
    std::size_t chunk = wide.size() > 4096 ? WholeUtf16Prefix(wide.substr(0, 4096)) : wide.size();
    if (!WriteConsoleW(handle, wide.data(), static_cast<DWORD>(chunk), &written, nullptr) ||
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
  std::string bytes = console.output_carry + WithCrLf(text);
  std::size_t whole = last ? bytes.size() : WholeCharacters(bytes);
  console.output_carry.assign(bytes, whole);
  std::wstring wide;
  CodePageToWide(console.code_page, std::string_view(bytes).substr(0, whole), wide);
  return WriteConsoleWhole(console.standard_output, wide);
}

// Writes `text`, whole lines in the program's code page, to the console through `handle`: since
// each write is whole lines, no character is ever carried to the next one.
void WriteConsoleLines(HANDLE handle, std::string_view text) {
  std::wstring wide;
  CodePageToWide(console.code_page, WithCrLf(text), wide);
  WriteConsoleWhole(handle, wide);
}

// Reads what the console gives into console.input_pending: below 0 on an error, 0 at the end of the
// input, 1 otherwise (perhaps only half of a character, which waits for the next read).
long ReadConsoleText() {
  std::array<wchar_t, 256> units{};
  std::size_t carried = console.input_carry.size();
  std::copy(console.input_carry.begin(), console.input_carry.end(), units.begin());
  DWORD count = 0;
  if (!ReadConsoleW(console.standard_input, units.data() + carried,
                    static_cast<DWORD>(units.size() - carried), &count, nullptr)) {
    return -1;
  }
  std::wstring_view read(units.data(), carried + count);
  std::size_t whole = count == 0 ? read.size() : WholeUtf16Prefix(read);
  console.input_carry = std::wstring(read.substr(whole));
  if (!AppendExactly(console.code_page, read.substr(0, whole), console.input_pending))
    NoteInexactInput();
  return count == 0 && console.input_pending.empty() ? 0 : 1;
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
    if (!GetConsoleMode(console.input, &saved_)) return;
    active_ = SetConsoleMode(console.input, 0) != 0;
  }
  ~RawConsole() {
    if (active_) SetConsoleMode(console.input, saved_);
  }
  RawConsole(const RawConsole&) = delete;
  RawConsole& operator=(const RawConsole&) = delete;

  bool Active() const { return active_; }

 private:
  DWORD saved_ = 0;
  bool active_ = false;
};

int TakePendingCode() {
  if (console.next_pending_code == console.pending_codes.count && console.repeats_left > 0) {
    --console.repeats_left;
    console.next_pending_code = 0;
  }
  if (console.next_pending_code < console.pending_codes.count)
    return console.pending_codes.codes[console.next_pending_code++];
  return kNoKey;
}

}  // namespace

const std::string_view kSystemHelpSwitch = "/?";

long ReadStandardInputBytes(char* buffer, std::size_t size) {
  if (console.input_is_console) {
    while (console.input_pending.empty()) {
      if (long result = ReadConsoleText(); result <= 0) return result;
    }
    std::size_t count = std::min(size, console.input_pending.size());
    std::memcpy(buffer, console.input_pending.data(), count);
    console.input_pending.erase(0, count);
    return static_cast<long>(count);
  }
  DWORD count = 0;
  if (!ReadFile(console.standard_input, buffer, static_cast<DWORD>(size), &count, nullptr)) {
    return -1;  // A pipe whose writer has gone ends the input as well.
  }
  return static_cast<long>(count);
}

bool StandardInputIsTerminal() { return console.input_is_console; }

// The console shows the bytes as the program's code page reads them, whether they reach it as
// UTF-16 or as they are.
Character FirstShownCharacter(std::string_view text) {
  return FirstCodePageCharacter(console.code_page, console.lead, text);
}

bool WriteStandardOutputBytes(std::string_view text) {
  if (console.output_is_console) return WriteConsoleText(text);
  return WriteTextStream(console.standard_output, text);
}

void WriteStandardErrorBytes(std::string_view text) {
  if (!console.error_is_console) {
    WriteTextStream(console.standard_error, text);
    return;
  }
  WriteConsoleLines(console.standard_error, text);
}

void WriteConsoleBytes(std::string_view text) {
  if (console.output_is_console || console.output == INVALID_HANDLE_VALUE) return;
  WriteConsoleLines(console.output, text);
}

void StartPlatform() {
  console.standard_input = GetStdHandle(STD_INPUT_HANDLE);
  console.standard_output = GetStdHandle(STD_OUTPUT_HANDLE);
  console.standard_error = GetStdHandle(STD_ERROR_HANDLE);
  LearnCodePage();
  console.input_is_console = IsConsole(console.standard_input);
  console.output_is_console = IsConsole(console.standard_output);
  console.error_is_console = IsConsole(console.standard_error);
  StartStandardStreams(GetFileType(console.standard_output) == FILE_TYPE_CHAR,
                       GetFileType(console.standard_error) == FILE_TYPE_CHAR);
  console.input = OpenConsole("CONIN$");
  console.output = OpenConsole("CONOUT$");
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (console.output != INVALID_HANDLE_VALUE &&
      GetConsoleScreenBufferInfo(console.output, &screen)) {
    console.have_screen = true;
    console.screen_size = screen.dwSize;
    console.screen_attribute = screen.wAttributes;
  }
}

void ClearScreen() {
  if (!console.have_screen) return;
  DWORD cells =
      static_cast<DWORD>(console.screen_size.X) * static_cast<DWORD>(console.screen_size.Y);
  COORD home{0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterA(console.output, ' ', cells, home, &done);
  FillConsoleOutputAttribute(console.output, console.screen_attribute, cells, home, &done);
  SetConsoleCursorPosition(console.output, home);
}

int ReadKey() {
  if (int code = TakePendingCode(); code != kNoKey) return code;
  if (console.input == INVALID_HANDLE_VALUE) return kNoKey;
  RawConsole raw;
  if (!raw.Active()) return kNoKey;
  for (;;) {
    INPUT_RECORD record;
    DWORD count = 0;
    // The read waits for an event; a console that gives none can't be read.
    if (!ReadConsoleInputA(console.input, &record, 1, &count) || count == 0) return kNoKey;
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    KeyEvent event;
    event.key_down = key.bKeyDown != 0;
    event.virtual_key = key.wVirtualKeyCode;
    event.scan_code = key.wVirtualScanCode;
    event.character = static_cast<unsigned char>(key.uChar.AsciiChar);
    event.control_keys = key.dwControlKeyState;
    console.pending_codes = TranslateKey(event);
    if (console.pending_codes.count == 0) continue;
    console.next_pending_code = 0;
    console.repeats_left = key.wRepeatCount > 1 ? key.wRepeatCount - 1u : 0u;
    return TakePendingCode();
  }
}

void ExitProgram(int status) {
  EndCopyRun();
  LetHeldDestinationGo();
  EraseProgress();
  if (console.input != INVALID_HANDLE_VALUE) CloseHandle(console.input);
  if (console.output != INVALID_HANDLE_VALUE) CloseHandle(console.output);
  FlushOutput();
  if (!console.output_carry.empty()) WriteConsoleText({}, true);
  if (OutputLost()) WriteStandardErrorBytes(kOutputLostMessage);
  ExitProcess(static_cast<UINT>(status));
}

bool WholeText(std::string_view line) {
  std::wstring wide;
  return CodePageToWide(console.code_page, line, wide);
}

namespace {

// Blanks the row of the console's cursor and puts the cursor at its start; false where the
// console's screen can't be read, or where the row holds a line under way that is not the
// progress's own.
bool BlankCursorRow(CONSOLE_SCREEN_BUFFER_INFO& screen) {
  if (!GetConsoleScreenBufferInfo(console.output, &screen)) return false;
  if (!console.progress_shown && screen.dwCursorPosition.X != 0) return false;
  COORD start{0, screen.dwCursorPosition.Y};
  DWORD done = 0;
  FillConsoleOutputCharacterW(console.output, L' ', static_cast<DWORD>(screen.dwSize.X), start,
                              &done);
  FillConsoleOutputAttribute(console.output, screen.wAttributes,
                             static_cast<DWORD>(screen.dwSize.X), start, &done);
  return SetConsoleCursorPosition(console.output, start) != 0;
}

}  // namespace

// The progress is drawn with the console's own calls on its screen, whichever of the streams
// goes there, in the row of the cursor, which the lines of the run leave at a row's start.
void ShowProgress(std::string_view line) {
  if (!console.have_screen) return;
  FlushOutput();
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!BlankCursorRow(screen)) return;
  console.progress_shown = true;
  std::wstring wide;
  CodePageToWide(console.code_page, ProgressShown(line, static_cast<std::size_t>(screen.dwSize.X)),
                 wide);
  WriteConsoleWhole(console.output, wide);
}

void EraseProgress() {
  if (!console.progress_shown) return;
  CONSOLE_SCREEN_BUFFER_INFO screen;
  BlankCursorRow(screen);
  console.progress_shown = false;
}

void DiscardTypedKeys() {
  console.pending_codes = {};
  console.next_pending_code = 0;
  console.repeats_left = 0;
  if (console.input != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(console.input);
}

bool AnswersTypedAtConsole() { return console.input_is_console; }

bool OutputIsConsole() { return console.output_is_console; }

// "~" is a name like any other on Windows: no shell there takes it for the home folder.
std::string HomeFolder() { return {}; }

}  // namespace veltram
