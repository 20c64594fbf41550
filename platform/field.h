#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace veltram {

/// A path or a name, held as bytes in the system's code page: at most kFieldLimit characters.
/// Every change is checked here and nowhere else: one that the field cannot hold exactly (too
/// long, or holding a NUL byte that would cut the text short) is refused, and the field keeps
/// what it held. A path is never cut, since a cut path can name another directory.
class Field {
 public:
  static constexpr std::size_t kLimit = 255;

  /// True when `text` could be held exactly: at most kLimit bytes and no NUL byte.
  static bool Fits(std::string_view text);

  /// Replaces the content by the parts joined; false, and no change, when the result won't fit.
  bool Assign(std::initializer_list<std::string_view> parts);
  bool Assign(std::string_view text) { return Assign({text}); }
  /// Appends the parts; false, and no change, when the result won't fit.
  bool Append(std::initializer_list<std::string_view> parts);
  bool Append(std::string_view text) { return Append({text}); }
  /// Removes the first `count` characters (all of them when there are fewer).
  void DropFront(std::size_t count);
  void Clear();

  std::string_view View() const { return {bytes_.data(), size_}; }
  /// The content with its terminating zero, for the operating system.
  const char* CStr() const { return bytes_.data(); }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

 private:
  std::array<char, kLimit + 1> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace veltram
