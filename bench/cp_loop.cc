// The floor of the program's design: one cp per file, started directly and awaited before the
// next, with nothing else around it. The program must not be measurably slower than this.
//
//   cp_loop [--private] SOURCE_DIR DEST_DIR
//
// Plain: `cp -- SOURCE_DIR/name DEST_DIR/name` per plain, non-hidden file of SOURCE_DIR.
// --private: the same cp into a fresh private directory inside DEST_DIR, then a move to the
// final name that fails when the name is taken, then the directory removed: the program's own
// way of never overwriting, without its dialogue, progress lines or free-name search. The gap
// between the two is what that safety costs.
//
// cp is looked up along PATH once, and started by posix_spawn with its full path, the cheapest
// start the system offers.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

std::string FindOnPath(const char* name) {
  const char* path = getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    std::size_t colon = rest.find(':');
    std::string candidate(rest.substr(0, colon));
    if (candidate.empty()) candidate = ".";
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

bool RunCp(const std::string& cp, const std::string& source, const std::string& target) {
  char* const arguments[] = {const_cast<char*>("cp"), const_cast<char*>("--"),
                             const_cast<char*>(source.c_str()), const_cast<char*>(target.c_str()),
                             nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, cp.c_str(), nullptr, nullptr, arguments, environ) != 0) return false;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool CopyPrivately(const std::string& cp, const std::string& source, const std::string& directory,
                   const std::string& name) {
  std::string work = directory + "/.veltram-XXXXXX";
  if (mkdtemp(work.data()) == nullptr) return false;
  std::string copy = work + "/" + name;
  std::string target = directory + "/" + name;
  bool placed = RunCp(cp, source, copy) &&
                renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
  unlink(copy.c_str());
  rmdir(work.c_str());
  return placed;
}

}  // namespace

int main(int argc, char** argv) {
  bool private_directory = argc == 4 && std::strcmp(argv[1], "--private") == 0;
  if (argc != 3 && !private_directory) {
    fprintf(stderr, "usage: cp_loop [--private] SOURCE_DIR DEST_DIR\n");
    return 64;
  }
  std::string source_directory = argv[argc - 2];
  std::string destination_directory = argv[argc - 1];
  std::string cp = FindOnPath("cp");
  if (cp.empty()) return 127;

  // Taken whole first, as the program does, so that copies into the same directory never count.
  std::vector<std::string> names;
  DIR* listing = opendir(source_directory.c_str());
  if (listing == nullptr) return 66;
  while (const struct dirent* entry = readdir(listing)) {
    struct stat status {};
    if (entry->d_name[0] == '.') continue;
    if (fstatat(dirfd(listing), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) {
      continue;
    }
    names.emplace_back(entry->d_name);
  }
  closedir(listing);

  int failed = 0;
  for (const std::string& name : names) {
    std::string source = source_directory + "/" + name;
    bool copied = private_directory ? CopyPrivately(cp, source, destination_directory, name)
                                    : RunCp(cp, source, destination_directory + "/" + name);
    if (!copied) ++failed;
  }
  return failed == 0 ? 0 : 2;
}
