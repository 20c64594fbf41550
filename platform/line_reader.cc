#include "platform/line_reader.h"

#include <string>
#include <string_view>

namespace veltram {

namespace {
constexpr int kEndOfInput = -1;
constexpr char kCtrlZ = 26;
constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";
constexpr std::string_view kUtf16Marks[] = {"\xff\xfe", "\xfe\xff"};

// UTF-16 text that starts with an ASCII character and has no mark: a NUL byte before it or
// after it. Any NUL refuses the line anyway; this only tells why.
bool StartsAsUtf16(std::string_view start) {
  if (start.size() < 2) return false;
  for (std::string_view mark : kUtf16Marks) {
    if (start.substr(0, 2) == mark) return true;
  }
  return (start[0] == '\0') != (start[1] == '\0');
}
}  // namespace

void LineReader::ReadStart() {
  started_ = true;
  if (kind_ != LineSource::kRedirected) return;
  std::string start;
  for (int byte = 0; start.size() < kUtf8Mark.size() && (byte = NextByte()) != kEndOfInput;)
    start.push_back(static_cast<char>(byte));
  if (start == kUtf8Mark) return;
  utf16_ = StartsAsUtf16(start);
  // Handed out first, before what is left of the buffer, and in the same order.
  start_.assign(start.rbegin(), start.rend());
}

int LineReader::NextByte() {
  if (!start_.empty()) {
    char byte = start_.back();
    start_.pop_back();
    return static_cast<unsigned char>(byte);
  }
  if (ended_) return kEndOfInput;
  if (position_ == filled_) {
    long count = source_(buffer_.data(), buffer_.size());
    if (count <= 0) {
      ended_ = true;
      return kEndOfInput;
    }
    filled_ = static_cast<std::size_t>(count);
    position_ = 0;
  }
  char byte = buffer_[position_++];
  if (byte == kCtrlZ) {
    ended_ = true;
    return kEndOfInput;
  }
  return static_cast<unsigned char>(byte);
}

LineResult LineReader::Next(Field& field) {
  if (!started_) ReadStart();
  // One byte more than a field holds is kept, enough for the field to refuse the line.
  std::string line;
  int byte = NextByte();
  if (byte == kEndOfInput) return LineResult::kEnd;
  for (; byte != kEndOfInput && byte != '\n'; byte = NextByte()) {
    if (byte != '\r' && line.size() <= Field::kLimit) line.push_back(static_cast<char>(byte));
  }
  if (utf16_) return LineResult::kUtf16;
  if (line.find('\0') != std::string::npos) return LineResult::kHasNul;
  if (whole_ != nullptr && line.size() <= Field::kLimit && !whole_(line)) {
    return LineResult::kNotInCodePage;
  }
  return field.Assign(line) ? LineResult::kLine : LineResult::kTooLong;
}

}  // namespace veltram
