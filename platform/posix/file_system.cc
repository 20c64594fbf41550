// Existence tests, the directory search and the comparison of a match with a file already there,
// on POSIX.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/compare_blocks.h"
#include "platform/file_mask.h"
#include "platform/platform.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/held_destination.h"

namespace veltram {

namespace {

// The current search: its matches, taken whole when it starts, and the next to give.
struct SearchState {
  std::vector<std::string> matches;
  std::size_t next = 0;
  SystemError failure = 0;  // Why the listing failed, when it did.
};
SearchState search;

// A plain file that the search yields: a regular file, or a link that leads to one.
bool IsPlainFile(int directory, const char* name) {
  struct stat status {};
  return fstatat(directory, name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

// Reads into `block` until it is full or the file ends; the count read, or -1 on an error.
long ReadBlock(int file, char* block, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t count = read(file, block + filled, size - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return -1;
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  return static_cast<long>(filled);
}

}  // namespace

PathStatus LookUpPath(const Field& path) {
  struct stat status {};
  if (lstat(path.CStr(), &status) == 0) return {true, 0};
  return {false, static_cast<SystemError>(errno)};
}

Match FindFirstMatch(const Field& file_mask, Field& found_name) {
  search.matches.clear();
  search.next = 0;
  search.failure = 0;
  std::string_view whole = file_mask.View();
  std::size_t separator = whole.rfind('/');
  if (separator == std::string_view::npos) return Match::kNone;
  std::string directory(whole.substr(0, separator == 0 ? 1 : separator));
  std::string_view name_mask = whole.substr(separator + 1);

  DIR* listing = opendir(directory.c_str());
  // A file given as the source holds no matches; any other failure is no answer at all.
  if (listing == nullptr) {
    if (errno == ENOTDIR) return Match::kNone;
    search.failure = static_cast<SystemError>(errno);
    return Match::kFailed;
  }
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
  // The reason is kept before closedir can change errno.
  int listing_error = errno;
  closedir(listing);
  if (listing_error != 0) {
    search.matches.clear();
    search.failure = static_cast<SystemError>(listing_error);
    return Match::kFailed;
  }
  return FindNextMatch(found_name);
}

Match FindNextMatch(Field& found_name) {
  if (search.next >= search.matches.size()) return Match::kNone;
  return found_name.Assign(search.matches[search.next++]) ? Match::kFound : Match::kNameTooLong;
}

SystemError SearchFailure() { return search.failure; }

Comparison CompareFiles(const Field& match, const Field& taken) {
  // The entry there is looked at before it is opened, so that no device or pipe is ever opened.
  struct stat there {};
  if (lstat(taken.CStr(), &there) != 0) return ComparisonFailed(CopyStep::kCompareTaken, errno);
  if (!S_ISREG(there.st_mode)) return Compared(Sameness::kNotRegularFile);
  struct stat own {};
  if (stat(match.CStr(), &own) != 0) return ComparisonFailed(CopyStep::kCompareMatch, errno);
  if (!S_ISREG(own.st_mode)) return ComparisonFailed(CopyStep::kCompareMatch, 0);
  if (own.st_size != there.st_size) return Compared(Sameness::kDifferent);
  // The match itself, as when the destination is the source folder.
  if (own.st_dev == there.st_dev && own.st_ino == there.st_ino) return Compared(Sameness::kSame);

  constexpr int kRead = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  Descriptor taken_file(open(taken.CStr(), kRead | O_NOFOLLOW));
  if (taken_file.Get() < 0) {
    // Replaced by a link since it was looked at.
    if (errno == ELOOP) return Compared(Sameness::kNotRegularFile);
    return ComparisonFailed(CopyStep::kCompareTaken, errno);
  }
  Descriptor match_file(open(match.CStr(), kRead));
  if (match_file.Get() < 0) return ComparisonFailed(CopyStep::kCompareMatch, errno);
  // What was opened decides, whatever was looked at before.
  if (fstat(taken_file.Get(), &there) != 0) return ComparisonFailed(CopyStep::kCompareTaken, errno);
  if (!S_ISREG(there.st_mode)) return Compared(Sameness::kNotRegularFile);
  if (fstat(match_file.Get(), &own) != 0) return ComparisonFailed(CopyStep::kCompareMatch, errno);
  if (!S_ISREG(own.st_mode)) return ComparisonFailed(CopyStep::kCompareMatch, 0);
  if (own.st_size != there.st_size) return Compared(Sameness::kDifferent);
  posix_fadvise(match_file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  posix_fadvise(taken_file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  return CompareBlocks(match_file.Get(), taken_file.Get(), ReadBlock);
}

int CompareNames(std::string_view a, std::string_view b) { return a.compare(b); }

// To be replaced: no subfolder is walked yet.
Match FindNextFolder(const Field&, std::string_view, Field&) { return Match::kNone; }

// To be replaced: the listing of the held destination.
SystemError ListDestination(std::vector<DestinationEntry>& entries) {
  entries.clear();
  return 0;
}

// To be replaced: the comparison through the held destination.
Comparison CompareWithTaken(const Field& match, std::string_view taken) {
  Field path;
  if (!path.Assign({HeldDestinationPath(), taken}))
    return ComparisonFailed(CopyStep::kCompareTaken, ENAMETOOLONG);
  return CompareFiles(match, path);
}

}  // namespace veltram
