/*
 * Keeps a counted text that is also zero-terminated after every change. Assign and Append add up
 * all parts before writing, so a refusal leaves the old content whole.
 */
#include "platform/field.h"

#include <algorithm>
#include <cstring>

namespace veltram {

bool Field::Fits(std::string_view text) {
  return text.size() <= kLimit && text.find('\0') == std::string_view::npos;
}

bool Field::Assign(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) {
    if (!Fits(part) || (total += part.size()) > kLimit) return false;
  }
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

bool Field::Append(std::initializer_list<std::string_view> parts) {
  std::size_t total = size_;
  for (std::string_view part : parts) {
    // Counts from the size already held: with 250 bytes, parts of 3 and 3 pass at 253 and fail at
    // 256.
    if (!Fits(part) || (total += part.size()) > kLimit) return false;
  }
  for (std::string_view part : parts) {
    std::memmove(bytes_.data() + size_, part.data(), part.size());
    size_ += part.size();
  }
  bytes_[size_] = '\0';
  return true;
}

void Field::DropFront(std::size_t count) {
  count = std::min(count, size_);
  // The extra byte moves the terminating zero too: dropping 1 from "abc" moves 'b', 'c' and the
  // zero.
  std::memmove(bytes_.data(), bytes_.data() + count, size_ - count + 1);
  size_ -= count;
}

void Field::Clear() {
  size_ = 0;
  bytes_[0] = '\0';
}

}  // namespace veltram
