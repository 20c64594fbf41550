#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace veltram::test {

/// A fresh directory of the test's own, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  /// The folder's path as the program writes it, with a separator at its end.
  std::string Prefix() const;

  /// Writes a file at `relative` (its directories made as needed) holding `content`.
  void WriteFile(std::string_view relative, std::string_view content) const;
  void MakeDirectory(std::string_view relative) const;

  /// Every entry below the folder by its relative path ('/' between parts): a file maps to its
  /// content, a directory to "<dir>", a link to "-> " and its target.
  std::map<std::string, std::string> Tree() const;

 private:
  std::filesystem::path path_;
};

/// The content of the file at `path`, or "<missing>".
std::string ReadFile(const std::filesystem::path& path);

}  // namespace veltram::test
