// The floor of the program's design: one cp per file, started directly and awaited before the
// next, with nothing else around it. The program must not be measurably slower than this.
//
//   cp_loop [--keep-times | --private | --private-each | --cmp | --durable | --durable-read |
//            --durable-compare] SOURCE_DIR DEST_DIR
//
// Plain: `cp -- SOURCE_DIR/name DEST_DIR/name` per plain, non-hidden file of SOURCE_DIR.
// --keep-times: the same with `cp --preserve=timestamps`, as the program starts it: the gap to the
// plain loop is what keeping the modification time costs.
// --private: the program's own way of never overwriting, without its dialogue, progress lines or
// free-name search: one private directory inside DEST_DIR for the whole run, each cp into it,
// then a move to the final name that fails when the name is taken; the directory is removed at
// the end. The gap to the plain loop is what that safety costs.
// --private-each: the same with a fresh private directory for every file, made and removed
// around each cp.
// --cmp: no copy; `cmp -s -- SOURCE_DIR/name DEST_DIR/name` per file instead, the floor of a
// run that finds every file already there. Ends with 0 when every pair is the same.
// --durable: the floor of a copy that is on the medium when the run ends: the plain loop, with
// each copy flushed (fsync) before the next cp starts and DEST_DIR flushed once at the end.
// --durable-read: the same, and each copy read back once after its flush, its cached pages
// dropped first so that the read goes to the medium: the floor of --verify's read-back.
// --durable-compare: the same, with the source read beside the copy and the two compared, block
// by block, as --verify compares them.
//
// cp and cmp are looked up along PATH once, and started by posix_spawn with their full paths,
// the cheapest start the system offers.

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

// directory + "/" + name, built by appending: GCC 12 warns falsely about the plain way.
std::string Join(const std::string& directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path.append(directory).append(1, '/').append(name);
  return path;
}

std::string FindOnPath(const char* name) {
  const char* path = getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view directory = rest.substr(0, colon);
    std::string candidate = Join(std::string(directory.empty() ? "." : directory), name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

// Runs `program` (its full path) as `name` with `options`, "--" and the two paths, and waits for
// it; true when it ends with status 0.
bool Run(const std::string& program, const char* name, const char* options,
         const std::string& source, const std::string& target) {
  std::vector<char*> arguments = {const_cast<char*>(name)};
  if (options != nullptr) arguments.push_back(const_cast<char*>(options));
  for (const char* argument : {"--", source.c_str(), target.c_str()}) {
    arguments.push_back(const_cast<char*>(argument));
  }
  arguments.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) {
    return false;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Set by --keep-times: the option that the program gives cp too.
const char* cp_options = nullptr;

bool RunCp(const std::string& cp, const std::string& source, const std::string& target) {
  return Run(cp, "cp", cp_options, source, target);
}

bool CopyPrivately(const std::string& cp, const std::string& source, const std::string& work,
                   const std::string& directory, const std::string& name) {
  std::string copy = Join(work, name);
  std::string target = Join(directory, name);
  bool placed = RunCp(cp, source, copy) &&
                renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
  unlink(copy.c_str());
  return placed;
}

// Flushes the file or directory at `path` to its medium.
bool Flush(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool flushed = fsync(fd) == 0;
  close(fd);
  return flushed;
}

// Reads the copy at `path` once from its medium: its pages, clean after the flush, are dropped
// from the cache first. With `source`, that is read beside it, and the two must be the same.
bool ReadBack(const std::string& path, const std::string* source = nullptr) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int original = source != nullptr ? open(source->c_str(), O_RDONLY | O_CLOEXEC) : -1;
  bool same = fd >= 0 && (source == nullptr || original >= 0);
  if (same) posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  static char block[65536];
  static char source_block[sizeof block];
  for (ssize_t got = 1; same && got > 0;) {
    got = read(fd, block, sizeof block);
    // Short reads don't come from a plain file until its end.
    if (source != nullptr && got >= 0) {
      same = read(original, source_block, sizeof source_block) == got &&
             std::memcmp(block, source_block, static_cast<std::size_t>(got)) == 0;
    }
    if (got < 0) same = false;
  }
  if (fd >= 0) close(fd);
  if (original >= 0) close(original);
  return same;
}

bool MakePrivateDirectory(const std::string& directory, std::string& work) {
  work = Join(directory, ".veltram-XXXXXX");
  return mkdtemp(work.data()) != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  enum class Way {
    kPlain,
    kPrivate,
    kPrivateEach,
    kCmp,
    kDurable,
    kDurableRead,
    kDurableCompare
  } way = Way::kPlain;
  if (argc == 4 && std::strcmp(argv[1], "--keep-times") == 0) cp_options = "--preserve=timestamps";
  if (argc == 4 && std::strcmp(argv[1], "--private") == 0) way = Way::kPrivate;
  if (argc == 4 && std::strcmp(argv[1], "--private-each") == 0) way = Way::kPrivateEach;
  if (argc == 4 && std::strcmp(argv[1], "--cmp") == 0) way = Way::kCmp;
  if (argc == 4 && std::strcmp(argv[1], "--durable") == 0) way = Way::kDurable;
  if (argc == 4 && std::strcmp(argv[1], "--durable-read") == 0) way = Way::kDurableRead;
  if (argc == 4 && std::strcmp(argv[1], "--durable-compare") == 0) way = Way::kDurableCompare;
  if (argc != (way == Way::kPlain && cp_options == nullptr ? 3 : 4)) {
    fprintf(stderr,
            "usage: cp_loop [--keep-times | --private | --private-each | --cmp | --durable | "
            "--durable-read | --durable-compare] SOURCE_DIR DEST_DIR\n");
    return 64;
  }
  std::string source_directory = argv[argc - 2];
  std::string destination_directory = argv[argc - 1];
  // The one program that the loop starts.
  std::string tool = FindOnPath(way == Way::kCmp ? "cmp" : "cp");
  if (tool.empty()) return 127;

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

  const bool durable =
      way == Way::kDurable || way == Way::kDurableRead || way == Way::kDurableCompare;
  std::string work;
  if (way == Way::kPrivate && !MakePrivateDirectory(destination_directory, work)) return 73;
  int failed = 0;
  for (const std::string& name : names) {
    std::string source = Join(source_directory, name);
    bool done = false;
    if (way == Way::kCmp) {
      done = Run(tool, "cmp", "-s", source, Join(destination_directory, name));
    } else if (way == Way::kPlain) {
      done = RunCp(tool, source, Join(destination_directory, name));
    } else if (durable) {
      std::string target = Join(destination_directory, name);
      done = RunCp(tool, source, target) && Flush(target) &&
             (way == Way::kDurable ||
              ReadBack(target, way == Way::kDurableCompare ? &source : nullptr));
    } else if (way == Way::kPrivate) {
      done = CopyPrivately(tool, source, work, destination_directory, name);
    } else if (MakePrivateDirectory(destination_directory, work)) {
      done = CopyPrivately(tool, source, work, destination_directory, name);
      rmdir(work.c_str());
    }
    if (!done) ++failed;
  }
  if (way == Way::kPrivate) rmdir(work.c_str());
  if (durable && !Flush(destination_directory)) ++failed;
  return failed == 0 ? 0 : 2;
}
