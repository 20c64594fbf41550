// The system's errors on Win32: GetLastError's codes, in the system's own message for each.

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/code_page.h"
#include "platform/win32/path_names.h"

namespace veltram {

SystemError LastSystemError() { return static_cast<SystemError>(GetLastError()); }

std::string SystemReason(SystemError error) {
  // The program's own codes have no words of the system's.
  if (error == kLiteralPathRefused) return std::string(kLiteralPathReason);
  wchar_t* message = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring wide = length > 0 ? std::wstring(message, length) : std::wstring();
  if (message != nullptr) LocalFree(message);
  // The system's messages end in a line end, which the line that quotes one adds itself.
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
    wide.pop_back();
  }
  if (wide.empty()) return "error " + std::to_string(error);
  std::string reason;
  WideToCodePage(ProgramCodePage(), wide, reason);
  return reason;
}

}  // namespace veltram
