// Existence tests and the directory search on POSIX.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/file_mask.h"
#include "platform/platform.h"

namespace veltram {

namespace {

// The current search: its matches, taken whole when it starts, and the next to give.
struct SearchState {
  std::vector<std::string> matches;
  std::size_t next = 0;
};
SearchState search;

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

Match FindFirstMatch(const Field& file_mask, Field& found_name) {
  search.matches.clear();
  search.next = 0;
  std::string_view whole = file_mask.View();
  std::size_t separator = whole.rfind('/');
  if (separator == std::string_view::npos) return Match::kNone;
  std::string directory(whole.substr(0, separator == 0 ? 1 : separator));
  std::string_view name_mask = whole.substr(separator + 1);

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
    if (!MaskSelects(name_mask, name)) continue;
    if (!IsPlainFile(dirfd(listing), entry->d_name)) continue;
    search.matches.emplace_back(name);
  }
  bool listed = errno == 0;
  closedir(listing);
  if (!listed) {
    search.matches.clear();
    return Match::kFailed;
  }
  return FindNextMatch(found_name);
}

Match FindNextMatch(Field& found_name) {
  if (search.next >= search.matches.size()) return Match::kNone;
  return found_name.Assign(search.matches[search.next++]) ? Match::kFound : Match::kNameTooLong;
}

}  // namespace veltram
