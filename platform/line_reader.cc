#include "platform/line_reader.h"

#include <string>

namespace veltram {

namespace {
constexpr int kEndOfInput = -1;
constexpr char kCtrlZ = 26;
}  // namespace

int LineReader::NextByte() {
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
  // One byte more than a field holds is kept, enough for the field to refuse the line.
  std::string line;
  bool any = false;
  for (int byte = NextByte(); byte != kEndOfInput && byte != '\n'; byte = NextByte()) {
    any = true;
    if (byte != '\r' && line.size() <= Field::kLimit) line.push_back(static_cast<char>(byte));
  }
  if (!any && ended_) return LineResult::kEnd;
  if (line.find('\0') != std::string::npos) return LineResult::kHasNul;
  return field.Assign(line) ? LineResult::kLine : LineResult::kTooLong;
}

}  // namespace veltram
