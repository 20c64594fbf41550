/*
 * Expands "%s" marks into text and, separately, passes bytes to a sink, either directly or
 * gathered in a fixed buffer first.
 */
#include "platform/output_buffer.h"

#include <algorithm>
#include <cstring>

namespace veltram {

std::string FormatText(std::string_view format, std::span<const std::string_view> texts) {
  std::string out;
  auto next = texts.begin();
  for (std::size_t at = 0; at < format.size();) {
    std::size_t mark = format.find("%s", at);
    if (mark == std::string_view::npos) mark = format.size();
    out.append(format.substr(at, mark - at));
    if (mark == format.size()) break;
    // Only the format is searched, so a "%s" inside an inserted text stays as it is.
    if (next != texts.end()) out.append(*next++);
    at = mark + 2;
  }
  return out;
}

void OutputBuffer::Write(std::string_view bytes) {
  if (!buffered_) {
    Send(bytes);
    return;
  }
  while (!bytes.empty()) {
    std::size_t room = buffer_.size() - filled_;
    std::size_t take = std::min(room, bytes.size());
    std::memcpy(buffer_.data() + filled_, bytes.data(), take);
    filled_ += take;
    bytes.remove_prefix(take);
    // Emptying a full buffer at once leaves room for the next pass, so the loop always advances.
    if (filled_ == buffer_.size()) Flush();
  }
}

void OutputBuffer::Flush() {
  if (filled_ == 0) return;
  Send(std::string_view(buffer_.data(), filled_));
  // Refused bytes are dropped too, not retried; only Lost() tells.
  filled_ = 0;
}

}  // namespace veltram
