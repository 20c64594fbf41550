#include "platform/win32/whole_characters.h"

namespace veltram {

namespace {

// How many bytes the UTF-8 sequence that `lead` starts takes; 1 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

}  // namespace

std::size_t WholeUtf8Prefix(std::string_view bytes) {
  // The last sequence starts at most three bytes before the end.
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    return back < SequenceLength(byte) ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

std::size_t WholeDoubleBytePrefix(std::string_view bytes, const LeadBytes& lead) {
  // Only a walk from the start tells a lead byte from a second byte of the same value.
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t length = lead[static_cast<unsigned char>(bytes[at])] ? 2 : 1;
    if (at + length > bytes.size()) return at;
    at += length;
  }
  return at;
}

std::size_t LastPartStart(std::string_view bytes, const LeadBytes& lead) {
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    char byte = bytes[at];
    if (lead[static_cast<unsigned char>(byte)]) {
      at += 2;
      continue;
    }
    ++at;
    if (byte == '\\' || byte == '/') start = at;
  }
  return start;
}

}  // namespace veltram
