#pragma once

// The text fields that hold every path and name of the program.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace veltram {

/// A path or a name, held as bytes in the system's code page: at most kLimit bytes.
/// Every change is checked here and nowhere else: one that the field cannot hold exactly (too
/// long, or holding a NUL byte that would cut the text short) is refused, and the field keeps
/// what it held. A path is never cut, since a cut path can name another directory.
class Field {
 public:
  static constexpr std::size_t kLimit = 255;

  /// True when `text` could be held exactly: at most kLimit bytes and no NUL byte.
  static bool Fits(std::string_view text) {
    return text.size() <= kLimit && text.find('\0') == std::string_view::npos;
  }

  /// Replaces the content by the parts joined; false, and no change, when the result won't fit.
  bool Assign(std::initializer_list<std::string_view> parts) {
    std::size_t total = 0;
    if (!Fit(parts, total)) return false;
    // A part may be a view of this field itself, so the new content is built aside first.
    std::array<char, kLimit + 1> joined{};
    std::size_t at = 0;
    for (std::string_view part : parts) {
      std::memcpy(joined.data() + at, part.data(), part.size());
      at += part.size();
    }
    bytes_ = joined;
    size_ = total;
    return true;
  }
  bool Assign(std::string_view text) { return Assign({text}); }
  /// Appends the parts; false, and no change, when the result won't fit.
  bool Append(std::initializer_list<std::string_view> parts) {
    std::size_t total = size_;
    if (!Fit(parts, total)) return false;
    for (std::string_view part : parts) {
      std::memmove(bytes_.data() + size_, part.data(), part.size());
      size_ += part.size();
    }
    bytes_[size_] = '\0';
    return true;
  }
  bool Append(std::string_view text) { return Append({text}); }
  /// Removes the first `count` characters (all of them when there are fewer).
  void DropFront(std::size_t count) {
    count = std::min(count, size_);
    std::memmove(bytes_.data(), bytes_.data() + count, size_ - count + 1);
    size_ -= count;
  }
  void Clear() {
    size_ = 0;
    bytes_[0] = '\0';
  }

  std::string_view View() const { return {bytes_.data(), size_}; }
  /// The content with its terminating zero, for the operating system.
  const char* CStr() const { return bytes_.data(); }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

 private:
  // Adds the parts' sizes to `total`; false when a part or the sum passes what a field holds.
  static bool Fit(std::initializer_list<std::string_view> parts, std::size_t& total) {
    for (std::string_view part : parts) {
      if (!Fits(part) || (total += part.size()) > kLimit) return false;
    }
    return true;
  }

  std::array<char, kLimit + 1> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace veltram
