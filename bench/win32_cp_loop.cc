// The floor of the Windows program's design: one run of the command interpreter's copy per file,
// started directly and awaited before the next, with nothing else around it.
//
//   win32_cp_loop < ANSWERS
//
// Reads the source and the destination directory from standard input, one a line, as the
// program does, so that both start the same way. For each plain file of the source (no
// directories, no hidden or system files) it runs the program's own command line,
//   "%COMSPEC%" /d /v:on /c copy /b /y !VELTRAM_COPY!
// with VELTRAM_COPY holding the two paths in double quotes, straight to the file's own name in
// the destination: no private directory, no check of the copy, no progress line.

#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

std::string Interpreter() {
  char named[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("COMSPEC", named, sizeof named);
  if (length > 0 && length < sizeof named) return std::string(named, length);
  char system[MAX_PATH];
  UINT system_length = GetSystemDirectoryA(system, sizeof system);
  return std::string(system, system_length) + "\\cmd.exe";
}

std::string Line(std::istream& in) {
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return std::string(full, length);
}

}  // namespace

int main() {
  std::string source = FullPath(Line(std::cin));
  std::string destination = FullPath(Line(std::cin));
  if (source.empty() || destination.empty()) return 64;
  if (destination.back() != '\\') destination += '\\';
  std::string interpreter = Interpreter();

  // Taken whole first, as the program does.
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((source + "\\*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 66;
  do {
    constexpr DWORD kPassedOver =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if ((found.dwFileAttributes & kPassedOver) == 0) names.emplace_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);

  int failed = 0;
  for (const std::string& name : names) {
    std::string paths = "\"" + source + "\\" + name + "\" \"" + destination + name + "\"";
    SetEnvironmentVariableA("VELTRAM_COPY", paths.c_str());
    std::string line = "\"" + interpreter + "\" /d /v:on /c copy /b /y !VELTRAM_COPY!";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &child)) {
      ++failed;
      continue;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (status != 0) ++failed;
  }
  return failed == 0 ? 0 : 2;
}
