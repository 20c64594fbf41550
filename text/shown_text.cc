#include "text/shown_text.h"

namespace veltram {

namespace {

constexpr unsigned char kDelete = 0x7f;
// The first byte of U+0080 to U+00BF in UTF-8; C1 is its second byte 0x80 to 0x9F.
constexpr unsigned char kC1Lead = 0xc2;

bool IsC1Trail(unsigned char byte) { return byte >= 0x80 && byte <= 0x9f; }

}  // namespace

std::string ShownOnTerminal(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == kDelete) {
      shown.push_back('?');
    } else if (byte == kC1Lead && at + 1 < text.size() &&
               IsC1Trail(static_cast<unsigned char>(text[at + 1]))) {
      shown.push_back('?');
      ++at;
    } else {
      shown.push_back(text[at]);
    }
  }
  return shown;
}

}  // namespace veltram
