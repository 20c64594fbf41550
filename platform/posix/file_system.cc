// Existence tests and the directory search on POSIX.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/wildcard.h"

namespace veltram {

namespace {

// The matches of the current search, taken whole when it starts.
std::vector<std::string> Matches;
std::size_t NextMatch = 0;

// A plain file that the search yields: a regular file, or a link that leads to one.
bool IsPlainFile(int directory, const char* name) {
  struct stat status {};
  return fstatat(directory, name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool PathExists(const Field& path) {
  struct stat status {};
  return lstat(path.CStr(), &status) == 0;
}

Match FindFirstMatch(const Field& pattern, Field& found_name) {
  Matches.clear();
  NextMatch = 0;
  std::string_view whole = pattern.View();
  std::size_t separator = whole.rfind('/');
  if (separator == std::string_view::npos) return Match::kNone;
  std::string directory(whole.substr(0, separator == 0 ? 1 : separator));
  std::string_view wildcard = whole.substr(separator + 1);

  DIR* listing = opendir(directory.c_str());
  // A file given as the source holds no matches; any other failure is no answer at all.
  if (listing == nullptr) return errno == ENOTDIR ? Match::kNone : Match::kFailed;
  for (;;) {
    errno = 0;
    const struct dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    // Names that begin with a dot are hidden, "." and ".." among them.
    if (name.empty() || name[0] == '.') continue;
    if (!WildcardMatch(wildcard, name)) continue;
    if (!IsPlainFile(dirfd(listing), entry->d_name)) continue;
    Matches.emplace_back(name);
  }
  bool listed = errno == 0;
  closedir(listing);
  if (!listed) {
    Matches.clear();
    return Match::kFailed;
  }
  return FindNextMatch(found_name);
}

Match FindNextMatch(Field& found_name) {
  if (NextMatch >= Matches.size()) return Match::kNone;
  return found_name.Assign(Matches[NextMatch++]) ? Match::kFound : Match::kNameTooLong;
}

}  // namespace veltram
