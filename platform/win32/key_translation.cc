#include "platform/win32/key_translation.h"

namespace veltram {

namespace {

// The virtual keys that the table and the rules below name.
constexpr unsigned short kVkTab = 0x09;
constexpr unsigned short kVkEscape = 0x1b;
constexpr unsigned short kVkTwo = 0x32;

constexpr int kEsc = 27;
// Ctrl+2 is the keyboard's NUL: no character, and the extended code 3.
constexpr int kCtrlTwoCode = 3;
// Marks a key of the table whose plain press gives its own character.
constexpr int kOwnCharacter = -1;

// The PC extended codes of the keys that have no character of their own, plain and with Shift,
// Ctrl or Alt held; 0 where the PC keyboard gives none.
struct ExtendedKey {
  unsigned short virtual_key;
  int plain;
  int shift;
  int ctrl;
  int alt;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {0x70, 59, 84, 94, 104},     // F1
    {0x71, 60, 85, 95, 105},     // F2
    {0x72, 61, 86, 96, 106},     // F3
    {0x73, 62, 87, 97, 107},     // F4
    {0x74, 63, 88, 98, 108},     // F5
    {0x75, 64, 89, 99, 109},     // F6
    {0x76, 65, 90, 100, 110},    // F7
    {0x77, 66, 91, 101, 111},    // F8
    {0x78, 67, 92, 102, 112},    // F9
    {0x79, 68, 93, 103, 113},    // F10
    {0x7a, 133, 135, 137, 139},  // F11
    {0x7b, 134, 136, 138, 140},  // F12
    {0x24, 71, 71, 119, 151},    // Home
    {0x26, 72, 72, 141, 152},    // Up
    {0x21, 73, 73, 132, 153},    // Page Up
    {0x25, 75, 75, 115, 155},    // Left
    {0x0c, 76, 76, 143, 0},      // the keypad's 5 without Num Lock
    {0x27, 77, 77, 116, 157},    // Right
    {0x23, 79, 79, 117, 159},    // End
    {0x28, 80, 80, 145, 160},    // Down
    {0x22, 81, 81, 118, 161},    // Page Down
    {0x2d, 82, 82, 146, 162},    // Insert
    {0x2e, 83, 83, 147, 163},    // Delete
    {kVkTab, kOwnCharacter, 15, 148, 165},
};

const ExtendedKey* FindExtendedKey(unsigned short virtual_key) {
  for (const ExtendedKey& key : kExtendedKeys) {
    if (key.virtual_key == virtual_key) return &key;
  }
  return nullptr;
}

KeyCodes None() { return {}; }
KeyCodes Character(int code) { return {{code, 0}, 1}; }
KeyCodes Extended(int code) { return code > 0 ? KeyCodes{{0, code}, 2} : None(); }

// Alt with a character key gives the key's scan code, except along the digit row, where the PC
// gives codes of their own (Alt+1 120 up to Alt+= 131), and on the keypad's Enter and slash.
int AltCode(const KeyEvent& event) {
  int scan = event.scan_code;
  if (scan >= 0x02 && scan <= 0x0d) return scan + 118;
  if (event.control_keys & kEnhancedKey) {
    if (scan == 0x1c) return 166;
    if (scan == 0x35) return 164;
  }
  return scan;
}

}  // namespace

KeyCodes TranslateKey(const KeyEvent& event) {
  if (!event.key_down) return None();
  bool alt = (event.control_keys & (kLeftAlt | kRightAlt)) != 0;
  bool ctrl = (event.control_keys & (kLeftCtrl | kRightCtrl)) != 0;
  bool shift = (event.control_keys & kShift) != 0;

  if (const ExtendedKey* key = FindExtendedKey(event.virtual_key)) {
    int code = alt ? key->alt : ctrl ? key->ctrl : shift ? key->shift : key->plain;
    if (code == kOwnCharacter) return Character(event.character);
    return Extended(code);
  }
  if (event.character != 0) {
    // Ctrl and Alt together are AltGr, which types characters of its own.
    if (alt && !ctrl) return Extended(AltCode(event));
    return Character(event.character);
  }
  // Some consoles send Esc without its character.
  if (event.virtual_key == kVkEscape) return alt ? Extended(AltCode(event)) : Character(kEsc);
  if (event.virtual_key == kVkTwo && ctrl && !alt) return Extended(kCtrlTwoCode);
  return None();
}

}  // namespace veltram
