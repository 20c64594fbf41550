// A stand-in for the command interpreter, for the copy command's tests: started by the program
// in its place, it does what the variable VELTRAM_FAKE of its environment says.
//   record:  writes its own command line and then, on a line of its own, the copy command's
//            switches from its environment (COPYCMD) to the file VELTRAM_FAKE_LOG names, then
//            copies.
//   fail:    copies nothing and ends with status 1, as a copy that can't be made.
//   partial: copies the first half of the file and ends with status 0, as a copy cut short that
//            claims success.
//   rename:  tries to rename the destination directory away, then copies.
//   rename-private, remove-private:
//            tries to rename the private directory that the copy goes into away, or to remove
//            it (it is still empty), as a step to putting a junction in its place; then copies.
//   take:    puts a file of its own at photo.jpg in the destination directory, then copies, as
//            another program that takes the copy's name meanwhile.
//   litter:  leaves a file of its own, stray.txt, in the private directory, then copies, so
//            that the directory can't be removed after the copy.
//   acl:     writes the access list of the private directory that the copy goes into, in the
//            system's string form, to the file VELTRAM_FAKE_LOG names, then copies.
//   chatty:  copies, then says so on its standard output as Windows' own copy command does.
//   link:    gives the copy's file a second name, photo.jpg in the destination directory, then
//            copies through it, as another program that would keep a way to change the copy.
//   spoil:   copies with the last byte changed, as a copy spoiled on its way to the medium.
//   interrupt:
//            sends Ctrl+Break to the console it shares, then copies slowly, as a copy that the
//            person stops midway.
//   exclusive:
//            copies through a handle that shares the copy's name with no one, as a copy command
//            that would not write a name another program holds open.
//   anything else: copies.
// The two paths come as the program passes them: in VELTRAM_COPY, each in double quotes.

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Variable(const char* name) {
  char value[32768];
  DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// The two quoted paths of VELTRAM_COPY.
bool Paths(std::string& source, std::string& target) {
  std::string both = Variable("VELTRAM_COPY");
  std::size_t a = both.find('"');
  std::size_t b = both.find('"', a + 1);
  std::size_t c = both.find('"', b + 1);
  std::size_t d = both.find('"', c + 1);
  if (d == std::string::npos) return false;
  source = both.substr(a + 1, b - a - 1);
  target = both.substr(c + 1, d - c - 1);
  return true;
}

bool Copy(const std::string& source, const std::string& target, const std::string& what) {
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return false;
  if (what == "partial") bytes.resize(bytes.size() / 2);
  if (what == "spoil" && !bytes.empty()) bytes.back() ^= 1;
  if (what == "exclusive") {
    HANDLE out = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool whole =
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    CloseHandle(out);
    return whole;
  }
  std::ofstream out(target, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

// The directory that holds `path`.
std::string Directory(const std::string& path) { return path.substr(0, path.rfind('\\')); }

// The access list of `path` in the system's string form.
std::string AccessList(const std::string& path) {
  HANDLE entry = CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return "<can't open>";
  DWORD size = 0;
  GetKernelObjectSecurity(entry, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::string descriptor(size, '\0');
  char* text = nullptr;
  std::string list = "<can't read>";
  if (GetKernelObjectSecurity(entry, DACL_SECURITY_INFORMATION, descriptor.data(), size, &size) &&
      ConvertSecurityDescriptorToStringSecurityDescriptorA(
          descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    list = text;
    LocalFree(text);
  }
  CloseHandle(entry);
  return list;
}

}  // namespace

int main() {
  std::string what = Variable("VELTRAM_FAKE");
  std::string source;
  std::string target;
  if (what == "fail" || !Paths(source, target)) return 1;
  if (what == "record") {
    std::ofstream log(Variable("VELTRAM_FAKE_LOG"), std::ios::binary);
    log << GetCommandLineA() << "\nCOPYCMD=" << Variable("COPYCMD");
  }
  if (what == "rename") {
    std::string destination = Directory(Directory(target));
    MoveFileExA(destination.c_str(), (destination + ".moved").c_str(), 0);
  }
  std::string work = Directory(target);
  if (what == "acl")
    std::ofstream(Variable("VELTRAM_FAKE_LOG"), std::ios::binary) << AccessList(work);
  if (what == "link")
    CreateHardLinkA((Directory(work) + "\\photo.jpg").c_str(), target.c_str(), nullptr);
  if (what == "interrupt") {
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
    Sleep(3000);
  }
  if (what == "take") std::ofstream(Directory(work) + "\\photo.jpg") << "theirs";
  if (what == "rename-private") MoveFileExA(work.c_str(), (work + "moved").c_str(), 0);
  if (what == "remove-private") RemoveDirectoryA(work.c_str());
  if (what == "litter") std::ofstream(work + "\\stray.txt") << "stray";
  if (!Copy(source, target, what)) return 1;
  if (what == "chatty") {
    DWORD written = 0;
    const char kCopied[] = "        1 file(s) copied.\r\n";
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kCopied, sizeof kCopied - 1, &written, nullptr);
  }
  return 0;
}
