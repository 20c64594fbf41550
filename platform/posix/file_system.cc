// Existence tests, the directory search, the walk of subfolders, the listing of the destination
// held and the comparison of a match with a file already there, on POSIX.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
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

// A folder's listing, closed at the end of its scope.
struct CloseListing {
  void operator()(DIR* listing) const { closedir(listing); }
};
using Listing = std::unique_ptr<DIR, CloseListing>;

// Opens the folder `path` in the folder `at` (AT_FDCWD: `path` as it is) to be listed; none,
// with errno set, when it can't be.
Listing OpenListing(int at, const char* path) {
  int folder = openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return nullptr;
  DIR* listing = fdopendir(folder);
  if (listing == nullptr) {
    int error = errno;
    close(folder);
    errno = error;
  }
  return Listing(listing);
}

// The next entry of `listing`, or none at its end or when it fails; `failure` is then 0 or why.
const struct dirent* NextEntry(const Listing& listing, int& failure) {
  errno = 0;
  const struct dirent* entry = readdir(listing.get());
  if (entry == nullptr) failure = errno;
  return entry;
}

// A name that stays inside the folder that it is looked up in: no separator, and neither "."
// nor "..".
bool IsBareName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The folder held as the destination, met as an entry of another folder (the source's).
bool IsHeldDestination(const struct stat& status) {
  if (HeldDestination() < 0) return false;
  const struct stat& held = HeldDestinationIdentity();
  return status.st_dev == held.st_dev && status.st_ino == held.st_ino;
}

// Compares the match with the entry `taken` of the folder `folder` (AT_FDCWD: `taken` is a
// path), never following a link there.
Comparison CompareWithEntry(const Field& match, int folder, const char* taken) {
  // The entry there is looked at before it is opened, so that no device or pipe is ever opened.
  struct stat there {};
  if (fstatat(folder, taken, &there, AT_SYMLINK_NOFOLLOW) != 0) {
    return ComparisonFailed(CopyStep::kCompareTaken, errno);
  }
  if (!S_ISREG(there.st_mode)) return Compared(Sameness::kNotRegularFile);
  struct stat own {};
  if (stat(match.CStr(), &own) != 0) return ComparisonFailed(CopyStep::kCompareMatch, errno);
  if (!S_ISREG(own.st_mode)) return ComparisonFailed(CopyStep::kCompareMatch, 0);
  if (own.st_size != there.st_size) return Compared(Sameness::kDifferent);
  // The match itself, as when the destination is the source folder.
  if (own.st_dev == there.st_dev && own.st_ino == there.st_ino) return Compared(Sameness::kSame);

  constexpr int kRead = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  Descriptor taken_file(openat(folder, taken, kRead | O_NOFOLLOW));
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

}  // namespace

PathStatus LookUpPath(const Field& path) {
  // The source is read through whatever link its answer is: a link that leads nowhere is no
  // folder to copy from, refused at its answer with the system's reason.
  struct stat status {};
  if (stat(path.CStr(), &status) == 0) return {true, 0};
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

// The entry there reached by its path, where the folder that holds it is not held.
Comparison CompareFiles(const Field& match, const Field& taken) {
  return CompareWithEntry(match, AT_FDCWD, taken.CStr());
}

// The entry there reached only through the folder held, so that a folder moved or swapped for a
// link since its answer can never put another file in its place.
Comparison CompareWithTaken(const Field& match, std::string_view taken) {
  int held = HeldDestination();
  if (held < 0) return ComparisonFailed(CopyStep::kCompareTaken, EBADF);
  // Only a bare name stays inside the folder held.
  if (!IsBareName(taken)) return ComparisonFailed(CopyStep::kCompareTaken, EINVAL);
  return CompareWithEntry(match, held, std::string(taken).c_str());
}

/// Bytes, as the system itself tells names apart: char_traits<char> compares them unsigned, so
/// that a name in UTF-8 comes after every ASCII name, whatever the locale.
int CompareNames(std::string_view a, std::string_view b) { return a.compare(b); }

Match FindNextFolder(const Field& folder, std::string_view after, Field& name) {
  Listing listing = OpenListing(AT_FDCWD, folder.CStr());
  if (!listing) {
    // A file holds no subfolders, as it holds no matches.
    if (errno == ENOTDIR) return Match::kNone;
    search.failure = static_cast<SystemError>(errno);
    return Match::kFailed;
  }
  // The least name after `after`: the walk keeps no list, only this one name.
  std::string least;
  bool found = false;
  int failure = 0;
  while (const struct dirent* entry = NextEntry(listing, failure)) {
    std::string_view entry_name = entry->d_name;
    // Hidden folders are passed over: the program's private directory, "." and ".." among them.
    if (entry_name.empty() || entry_name[0] == '.') continue;
    if (!after.empty() && CompareNames(entry_name, after) <= 0) continue;
    if (found && CompareNames(entry_name, least) >= 0) continue;
    // A link is never followed, not even to a folder: only a folder itself is walked.
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    struct stat status {};
    if (fstatat(dirfd(listing.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // Gone since it was listed.
      failure = errno;
      break;
    }
    if (!S_ISDIR(status.st_mode) || IsHeldDestination(status)) continue;
    least = entry_name;
    found = true;
  }
  if (failure != 0) {
    search.failure = static_cast<SystemError>(failure);
    return Match::kFailed;
  }
  if (!found) return Match::kNone;
  return name.Assign(least) ? Match::kFound : Match::kNameTooLong;
}

SystemError ListDestination(std::vector<DestinationEntry>& entries) {
  entries.clear();
  int held = HeldDestination();
  if (held < 0) return EBADF;
  // The folder held may be open for its path alone: it is opened anew through it to be listed.
  Listing listing = OpenListing(held, ".");
  if (!listing) return static_cast<SystemError>(errno);
  int failure = 0;
  while (const struct dirent* entry = NextEntry(listing, failure)) {
    std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == ".." || IsPrivateDirectoryName(entry_name)) continue;
    DestinationEntry listed{std::string(entry_name)};
    // What the entry is, never what a link there leads to.
    if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      if (fstatat(dirfd(listing.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // Gone since it was listed.
        failure = errno;
        break;
      }
      listed.regular_file = S_ISREG(status.st_mode);
      if (listed.regular_file) listed.size = static_cast<std::uint64_t>(status.st_size);
    }
    entries.push_back(std::move(listed));
  }
  if (failure != 0) {
    entries.clear();
    return static_cast<SystemError>(failure);
  }
  return 0;
}

}  // namespace veltram
