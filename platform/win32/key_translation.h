#pragma once

// The console's key events turned into the codes of a PC keyboard, kept apart from the console
// so that the mapping can be checked on its own.

#include <array>
#include <cstddef>

namespace veltram {

/// What a console key event tells: the fields of the system's key event record that matter.
struct KeyEvent {
  bool key_down = true;
  unsigned short virtual_key = 0;
  unsigned short scan_code = 0;
  unsigned char character = 0;     ///< The key's character in the console's code page, 0 for none.
  unsigned long control_keys = 0;  ///< The kAlt, kCtrl, kShift and kEnhancedKey bits.
};

/// The bits of KeyEvent::control_keys, as the console sets them.
inline constexpr unsigned long kRightAlt = 0x0001;
inline constexpr unsigned long kLeftAlt = 0x0002;
inline constexpr unsigned long kRightCtrl = 0x0004;
inline constexpr unsigned long kLeftCtrl = 0x0008;
inline constexpr unsigned long kShift = 0x0010;
inline constexpr unsigned long kEnhancedKey = 0x0100;

/// The codes that one press gives, in order: none for a release or a key that gives nothing
/// (Shift, Ctrl or Alt alone), the character for a character key, or 0 followed by the PC
/// extended code for a key without a character and for an Alt combination.
struct KeyCodes {
  std::array<int, 2> codes{};
  std::size_t count = 0;
};

/// The codes of `event`; every code lies between 0 and 255.
KeyCodes TranslateKey(const KeyEvent& event);

}  // namespace veltram
