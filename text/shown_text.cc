#include "text/shown_text.h"

namespace veltram {

namespace {

constexpr unsigned char kDelete = 0x7f;

bool IsContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// A terminal that reads single bytes takes these for C1. Every character that steers one has a
// byte of this range in its UTF-8 form (C1 as C2 80 to C2 9F, the bidirectional controls as
// E2 80 AA to E2 80 AE and E2 81 A6 to E2 81 A9), so a text whose lone bytes of this range are
// shown as '?' can't make such a character with what comes after it either.
bool IsC1Byte(unsigned char byte) { return byte >= 0x80 && byte <= 0x9f; }

bool Steers(char32_t code_point) {
  return code_point < 0x20 || code_point == kDelete || (code_point >= 0x80 && code_point <= 0x9f) ||
         (code_point >= 0x202a && code_point <= 0x202e) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

}  // namespace

Character FirstUtf8Character(std::string_view text) {
  auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {1, lead};
  // The lead byte tells the length, its own bits of the code point, and the smallest code point
  // of that length: below it, the form is overlong.
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code_point = lead & 0x1fu;
    smallest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code_point = lead & 0x0fu;
    smallest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code_point = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return {1, kNoCharacter};
  }
  if (text.size() < length) return {1, kNoCharacter};
  for (std::size_t at = 1; at < length; ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (!IsContinuation(byte)) return {1, kNoCharacter};
    code_point = code_point << 6 | (byte & 0x3fu);
  }
  if (code_point < smallest || code_point > 0x10ffff ||
      (code_point >= 0xd800 && code_point <= 0xdfff)) {
    return {1, kNoCharacter};
  }
  return {length, code_point};
}

std::string ShownOnTerminal(std::string_view text, CharacterReader read) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    Character character = read(text);
    bool none = character.code_point == kNoCharacter;
    if (none || character.length == 0 || character.length > text.size()) character.length = 1;
    if (none ? IsC1Byte(static_cast<unsigned char>(text[0])) : Steers(character.code_point)) {
      shown.push_back('?');
    } else {
      shown.append(text.substr(0, character.length));
    }
    text.remove_prefix(character.length);
  }
  return shown;
}

}  // namespace veltram
