#pragma once

#include <deque>
#include <string>

namespace veltram {

/// Turns the bytes that a terminal sends for key presses into the codes of a PC keyboard. A key
/// with a character gives that character (Backspace 8); a cursor, editing or function key and an
/// Alt combination give 0 followed by its PC extended code. A lone Esc can only be told from the
/// start of a longer sequence by the time that passes, so the caller reports a pause by Timeout.
class KeyDecoder {
 public:
  /// Takes one byte from the terminal; the codes of a key that it completes become ready.
  void Feed(unsigned char byte);
  /// No byte followed within the wait: a begun sequence ends here.
  void Timeout();
  /// True while a begun sequence waits for more bytes.
  bool Pending() const { return !sequence_.empty(); }
  /// The next ready code, or -1 when none is.
  int Take();

 private:
  void Finish(const std::string& sequence);
  void Ready(int code) { ready_.push_back(code); }
  void Extended(int code);

  std::string sequence_;  // The bytes of the begun sequence, its Esc first.
  std::deque<int> ready_;
};

}  // namespace veltram
