/*
 * Gives a test a directory of its own under the system's temporary folder, fills it and reads it
 * back. The constructor settles path_, from which the other methods build their paths, and the
 * destructor removes the tree. Tree turns what is on disk into a map that a test can compare in
 * one step.
 */
#include "tests/harness/temp_folder.h"

#include <fstream>
#include <random>
#include <sstream>

namespace veltram::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::random_device random;
  for (;;) {
    fs::path candidate = fs::temp_directory_path() / ("veltram-test-" + std::to_string(random()) +
                                                      "-" + std::to_string(random()));
    // False means that the name is already taken, so the loop draws another; any other failure
    // throws.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports a failure instead of throwing, which in a destructor
  // would end the process.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempFolder::Prefix() const { return (path_ / "").string(); }

void TempFolder::WriteFile(std::string_view relative, std::string_view content) const {
  fs::path target = path_ / fs::path(relative);
  fs::create_directories(target.parent_path());
  // Binary, so that Windows doesn't turn "\n" into "\r\n".
  std::ofstream out(target, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void TempFolder::MakeDirectory(std::string_view relative) const {
  fs::create_directories(path_ / fs::path(relative));
}

std::map<std::string, std::string> TempFolder::Tree() const {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(path_); it != fs::recursive_directory_iterator();
       ++it) {
    std::string relative = it->path().lexically_relative(path_).generic_string();
    // Asked before is_directory, which follows links and would report a link to a folder as
    // "<dir>".
    if (it->is_symlink()) {
      tree[relative] = "-> " + fs::read_symlink(it->path()).generic_string();
    } else if (it->is_directory()) {
      tree[relative] = "<dir>";
    } else {
      tree[relative] = ReadFile(it->path());
    }
  }
  return tree;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace veltram::test
