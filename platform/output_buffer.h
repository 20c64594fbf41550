#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace veltram {

/// The format with each "%s" replaced by the next text; a "%s" without a text left is dropped.
/// No other conversion exists, so a '%' anywhere else is written as it stands.
std::string FormatText(std::string_view format, std::span<const std::string_view> texts);

/// Writes `bytes` to standard output whole; false when it could not.
using ByteSink = bool (*)(std::string_view bytes);

/// Standard output: written through at once at the console, otherwise gathered in 512 bytes
/// that are written out when full and whenever Flush is called.
class OutputBuffer {
 public:
  explicit OutputBuffer(ByteSink sink) : sink_(sink) {}

  void SetBuffered(bool buffered) { buffered_ = buffered; }
  void Write(std::string_view bytes);
  void Flush();
  /// True once the sink has refused some output.
  bool Lost() const { return lost_; }

 private:
  void Send(std::string_view bytes) { lost_ = !sink_(bytes) || lost_; }

  ByteSink sink_;
  bool buffered_ = false;
  std::array<char, 512> buffer_{};
  std::size_t filled_ = 0;
  bool lost_ = false;
};

}  // namespace veltram
