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
//   anything else: copies.
// The two paths come as the program passes them: in VELTRAM_COPY, each in double quotes.

#include <windows.h>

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

bool Copy(const std::string& source, const std::string& target, bool half) {
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return false;
  if (half) bytes.resize(bytes.size() / 2);
  std::ofstream out(target, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

// The directory that holds `path`.
std::string Directory(const std::string& path) { return path.substr(0, path.rfind('\\')); }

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
  if (what == "take") std::ofstream(Directory(work) + "\\photo.jpg") << "theirs";
  if (what == "rename-private") MoveFileExA(work.c_str(), (work + "moved").c_str(), 0);
  if (what == "remove-private") RemoveDirectoryA(work.c_str());
  if (what == "litter") std::ofstream(work + "\\stray.txt") << "stray";
  return Copy(source, target, what == "partial") ? 0 : 1;
}
