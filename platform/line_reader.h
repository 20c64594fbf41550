#pragma once

#include <array>
#include <cstddef>

#include "text/field.h"

namespace veltram {

/// What ReadLine met.
enum class LineResult {
  kLine,           ///< A line was read; the field holds it.
  kEnd,            ///< The input has ended; the field is as it was.
  kTooLong,        ///< A whole line was read, but more than a field holds; the field is as it was.
  kHasNul,         ///< A whole line was read, but it holds a NUL byte; the field is as it was.
  kNotInCodePage,  ///< A whole line was read, but it holds a character that the program's code
                   ///< page can't hold; the field is as it was.
};

/// Reads up to `size` bytes of standard input into `buffer`: the count read, 0 at the end of the
/// input, below 0 on a read error.
using ByteSource = long (*)(char* buffer, std::size_t size);

/// Cuts standard input into lines as a text stream: a line feed ends a line, every carriage
/// return is dropped, and a Ctrl+Z ends the input for good. Bytes are read 512 at a time.
class LineReader {
 public:
  explicit LineReader(ByteSource source) : source_(source) {}

  /// Reads the next line into `field`, without its line end. A last line without a line end
  /// counts as a line. A line longer than a field is read to its end and refused whole.
  LineResult Next(Field& field);

 private:
  /// The next byte of the input, or -1 once it has ended.
  int NextByte();

  ByteSource source_;
  std::array<char, 512> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace veltram
