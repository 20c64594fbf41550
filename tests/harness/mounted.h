#pragma once

// File systems of a test's own: a small tmpfs, or a loop image made and mounted by a shell
// command, each on a folder of its own for as long as it is in scope. Mounting is root's, and
// not every machine allows it (not every container).

#include <filesystem>
#include <memory>
#include <string>

#include "tests/harness/program_run.h"
#include "tests/harness/temp_folder.h"

namespace veltram::test {

/// True when this test may mount a file system: as root, where the machine allows it.
bool CanMount();

class Mounted {
 public:
  /// A tmpfs mounted with `options`.
  static Mounted Tmpfs(const std::string& options);
  /// A 16 MB loop image, made and mounted by the shell command `make_and_mount` ("$image",
  /// "$loop" and "$folder" are set for it).
  static Mounted Image(const std::string& make_and_mount);
  Mounted(Mounted&& other) noexcept;
  ~Mounted();

  bool Ok() const { return mounted_; }
  /// The folder it is mounted on, and its entries.
  std::filesystem::path Folder() const { return place_->Path() / "dst"; }
  Tree Entries() const;

 private:
  Mounted();
  std::unique_ptr<TempFolder> place_;
  bool mounted_ = false;
  std::string loop_;
};

}  // namespace veltram::test
