#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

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
  kUtf16,          ///< A whole line was read, but the input is UTF-16 text, whose bytes are no
                   ///< answers; the field is as it was.
};

/// Where the lines come from.
enum class LineSource {
  kTyped,       ///< A terminal: every byte is as it was typed.
  kRedirected,  ///< A file or a pipe, which an editor or a shell may have written as UTF-16 or
                ///< with a UTF-8 byte-order mark.
};

/// Reads up to `size` bytes of standard input into `buffer`: the count read, 0 at the end of the
/// input, below 0 on a read error.
using ByteSource = long (*)(char* buffer, std::size_t size);

/// True when a line is whole text in the program's code page.
using TextCheck = bool (*)(std::string_view line);

/// Cuts standard input into lines as a text stream: a line feed ends a line, every carriage
/// return is dropped, and a Ctrl+Z ends the input for good. Bytes are read 512 at a time.
///
/// Redirected input is looked at once, at its very start: a UTF-8 byte-order mark there is
/// skipped, and input that starts as UTF-16 does (a byte-order mark FF FE or FE FF, or one byte
/// of NUL and one of another, as ASCII is in UTF-16) has each line refused as such.
///
/// A line that `whole` finds no whole text is refused as outside the code page: its last byte
/// could start a character whose second byte is the separator that the program adds after it.
class LineReader {
 public:
  explicit LineReader(ByteSource source, LineSource kind = LineSource::kTyped,
                      TextCheck whole = nullptr)
      : source_(source), kind_(kind), whole_(whole) {}

  /// Reads the next line into `field`, without its line end. A last line without a line end
  /// counts as a line. A line longer than a field is read to its end and refused whole.
  LineResult Next(Field& field);

 private:
  /// The next byte of the input, or -1 once it has ended.
  int NextByte();

  /// Looks at the first bytes of redirected input, and gives back those that are no mark.
  void ReadStart();

  ByteSource source_;
  LineSource kind_;
  TextCheck whole_;
  bool started_ = false;
  bool utf16_ = false;
  std::string start_;  // The first bytes, looked at and not yet handed out.
  std::array<char, 512> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace veltram
