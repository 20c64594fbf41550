/*
 * Matches names against a mask byte by byte, folding only A to Z, whatever the locale.
 */
#include "platform/file_mask.h"

namespace veltram {

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

bool MaskSelects(std::string_view mask, std::string_view name) {
  return MaskSelectsBy(mask, name, [](char a, char b) { return Fold(a) == Fold(b); });
}

}  // namespace veltram
