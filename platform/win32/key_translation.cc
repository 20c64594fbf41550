#include "platform/win32/key_translation.h"

#include "platform/pc_keys.h"

namespace veltram {

namespace {

// The virtual keys that the table and the rules below name.
constexpr unsigned short kVkTab = 0x09;
constexpr unsigned short kVkEscape = 0x1b;
constexpr unsigned short kVkTwo = 0x32;

// The keys that have no character of their own, by their virtual key.
struct ExtendedKey {
  unsigned short virtual_key;
  pc_key::Extended codes;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {0x70, pc_key::kF1},     {0x71, pc_key::kF2},     {0x72, pc_key::kF3},
    {0x73, pc_key::kF4},     {0x74, pc_key::kF5},     {0x75, pc_key::kF6},
    {0x76, pc_key::kF7},     {0x77, pc_key::kF8},     {0x78, pc_key::kF9},
    {0x79, pc_key::kF10},    {0x7a, pc_key::kF11},    {0x7b, pc_key::kF12},
    {0x24, pc_key::kHome},   {0x26, pc_key::kUp},     {0x21, pc_key::kPageUp},
    {0x25, pc_key::kLeft},   {0x0c, pc_key::kCenter}, {0x27, pc_key::kRight},
    {0x23, pc_key::kEnd},    {0x28, pc_key::kDown},   {0x22, pc_key::kPageDown},
    {0x2d, pc_key::kInsert}, {0x2e, pc_key::kDelete}, {kVkTab, pc_key::kTab},
};

const pc_key::Extended* FindExtendedKey(unsigned short virtual_key) {
  for (const ExtendedKey& key : kExtendedKeys) {
    if (key.virtual_key == virtual_key) return &key.codes;
  }
  return nullptr;
}

KeyCodes None() { return {}; }
KeyCodes Character(int code) { return {{code, 0}, 1}; }
KeyCodes Extended(int code) { return code > 0 ? KeyCodes{{0, code}, 2} : None(); }

// Alt with a character key gives the key's scan code, except along the digit row, where the PC
// gives codes of their own (Alt+1 120 up to Alt+= 131), and on the keypad's Enter and slash.
// So Alt+] gives 0 and then 27, its scan code and Esc's number, and the confirmation, which takes
// each code as it comes, quits on it as on Esc. The codes stay the PC's rather than being moved
// out of Esc's way: quitting is the side of the mix-up on which nothing is copied.
int AltCode(const KeyEvent& event) {
  int scan = event.scan_code;
  if (scan >= 0x02 && scan <= 0x0d) return scan + pc_key::kAltDigitRowOffset;
  if (event.control_keys & kEnhancedKey) {
    if (scan == 0x1c) return pc_key::kAltKeypadEnter;
    if (scan == 0x35) return pc_key::kAltKeypadSlash;
  }
  return scan;
}

}  // namespace

KeyCodes TranslateKey(const KeyEvent& event) {
  if (!event.key_down) return None();
  bool alt = (event.control_keys & (kLeftAlt | kRightAlt)) != 0;
  bool ctrl = (event.control_keys & (kLeftCtrl | kRightCtrl)) != 0;
  bool shift = (event.control_keys & kShift) != 0;

  if (const pc_key::Extended* key = FindExtendedKey(event.virtual_key)) {
    int code = alt ? key->alt : ctrl ? key->ctrl : shift ? key->shift : key->plain;
    if (code == pc_key::kOwnCharacter) return Character(event.character);
    return Extended(code);
  }
  if (event.character != 0) {
    // Ctrl and Alt together are AltGr, which types characters of its own.
    if (alt && !ctrl) return Extended(AltCode(event));
    return Character(event.character);
  }
  // Some consoles send Esc without its character.
  if (event.virtual_key == kVkEscape) {
    return alt ? Extended(AltCode(event)) : Character(pc_key::kEsc);
  }
  if (event.virtual_key == kVkTwo && ctrl && !alt) return Extended(pc_key::kCtrlAt);
  return None();
}

}  // namespace veltram
