// Starts a program with its standard input from a file while the console stays where it is, as
// a person does who types "program < answers.txt" at a console: the answers come from the file,
// and the keys still from the keyboard. Wine gives a program a console only when its own
// standard input is a terminal, so the redirection has to happen inside, here.
//
// with_input ANSWERS PROGRAM [ARGUMENT...]: ends with the program's exit status, or 127 when it
// can't start.

#include <windows.h>

#include <string>

namespace {

constexpr UINT kCannotStart = 127;

// A copy of one of this process's standard handles that the program inherits.
HANDLE Inheritable(DWORD which) {
  HANDLE own = GetStdHandle(which);
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (own == nullptr || own == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return INVALID_HANDLE_VALUE;
  }
  return copy;
}

// `argument` as the program's command line gives it back whole: in double quotes, with each
// quote and the backslashes before one escaped.
std::string Quoted(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return kCannotStart;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE answers = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, &inherited, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (answers == INVALID_HANDLE_VALUE) return kCannotStart;

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = answers;
  startup.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = Inheritable(STD_ERROR_HANDLE);
  std::string line = Quoted(argv[2]);
  for (int i = 3; i < argc; ++i) line += " " + Quoted(argv[i]);
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(argv[2], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &child)) {
    return kCannotStart;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = kCannotStart;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return static_cast<int>(status);
}
