/*
 * Checks how one console key event becomes the codes that a PC keyboard gives: one code for a
 * character, 0 and a second code for a key without one, or nothing. Press and Release build the
 * events, and a single table pairs each with its codes. TranslateKey gets each event by itself, so
 * no case depends on the one before.
 */
#include "platform/win32/key_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltram {
namespace {

// Virtual keys and scan codes of a US keyboard, as the console reports them.
constexpr unsigned short kVkReturn = 0x0d;
constexpr unsigned short kVkEscape = 0x1b;
constexpr unsigned short kVkShift = 0x10;
constexpr unsigned short kVkControl = 0x11;
constexpr unsigned short kVkMenu = 0x12;
constexpr unsigned short kVkTab = 0x09;
constexpr unsigned short kVkUp = 0x26;
constexpr unsigned short kVkDelete = 0x2e;
constexpr unsigned short kVkF1 = 0x70;
constexpr unsigned short kVkF4 = 0x73;
constexpr unsigned short kVkF11 = 0x7a;
constexpr unsigned short kVkF12 = 0x7b;
constexpr unsigned short kVkCloseBracket = 0xdd;
constexpr unsigned short kVkEquals = 0xbb;

// The text in what names the case when it fails; codes is the full expected sequence, empty for an
// event that must give nothing.
struct KeyCase {
  std::string what;
  KeyEvent event;
  std::vector<int> codes;
};

// Leaves key_down at KeyEvent's default, so only Release sets it. The character is unsigned, so
// 0xe9 arrives as 233 and not as a negative number.
KeyEvent Press(unsigned short virtual_key, unsigned short scan, unsigned char character,
               unsigned long control_keys = 0) {
  KeyEvent event;
  event.virtual_key = virtual_key;
  event.scan_code = scan;
  event.character = character;
  event.control_keys = control_keys;
  return event;
}

// Takes the event by value: the rest of the key press stays as it was, so a release differs from
// its press in key_down alone.
KeyEvent Release(KeyEvent event) {
  event.key_down = false;
  return event;
}

// With Alt the second code often is the scan code itself, as 30 for Alt+A, but the digit row is
// moved up by 118: Alt+1 has scan code 2 and gives 120, Alt+= has 13 and gives 131. Unmoved, Alt+=
// would end in 13, the code of Enter. AltGr arrives as right Alt with left Ctrl, and there the
// character must win over the Alt code.
TEST(KeyTranslationTest, GivesThePcKeyboardCodes) {
  const KeyCase cases[] = {
      {"a", Press('A', 30, 'a'), {'a'}},
      {"Shift+A", Press('A', 30, 'A', kShift), {'A'}},
      {"a character above 127 stays positive", Press(0, 0, 0xe9), {0xe9}},
      {"Enter", Press(kVkReturn, 28, 13), {13}},
      {"Ctrl+Enter", Press(kVkReturn, 28, 10, kLeftCtrl), {10}},
      {"keypad Enter", Press(kVkReturn, 28, 13, kEnhancedKey), {13}},
      {"Esc", Press(kVkEscape, 1, 27), {27}},
      {"Esc without its character", Press(kVkEscape, 1, 0), {27}},
      {"Ctrl+[", Press(0xdb, 26, 27, kLeftCtrl), {27}},
      {"Ctrl+A", Press('A', 30, 1, kLeftCtrl), {1}},
      {"Ctrl+M", Press('M', 50, 13, kRightCtrl), {13}},
      {"Ctrl+C", Press('C', 46, 3, kLeftCtrl), {3}},
      {"Ctrl+Z", Press('Z', 44, 26, kLeftCtrl), {26}},
      {"Tab", Press(kVkTab, 15, 9), {9}},
      {"Shift+Tab", Press(kVkTab, 15, 9, kShift), {0, 15}},
      {"F1", Press(kVkF1, 59, 0), {0, 59}},
      {"Shift+F1", Press(kVkF1, 59, 0, kShift), {0, 84}},
      {"Alt+F4", Press(kVkF4, 62, 0, kLeftAlt), {0, 107}},
      {"F11", Press(kVkF11, 87, 0), {0, 133}},
      {"F12", Press(kVkF12, 88, 0), {0, 134}},
      {"Up", Press(kVkUp, 72, 0, kEnhancedKey), {0, 72}},
      {"keypad Up", Press(kVkUp, 72, 0), {0, 72}},
      {"Ctrl+Up", Press(kVkUp, 72, 0, kLeftCtrl | kEnhancedKey), {0, 141}},
      {"Alt+Up", Press(kVkUp, 72, 0, kLeftAlt | kEnhancedKey), {0, 152}},
      {"Delete", Press(kVkDelete, 83, 0, kEnhancedKey), {0, 83}},
      {"Alt+A", Press('A', 30, 'a', kLeftAlt), {0, 30}},
      {"Alt+Shift+A", Press('A', 30, 'A', kLeftAlt | kShift), {0, 30}},
      {"Alt+] quits like Esc", Press(kVkCloseBracket, 27, ']', kLeftAlt), {0, 27}},
      {"Alt+= is not Enter", Press(kVkEquals, 13, '=', kLeftAlt), {0, 131}},
      {"Alt+1", Press('1', 2, '1', kLeftAlt), {0, 120}},
      {"Alt+Enter", Press(kVkReturn, 28, 13, kLeftAlt), {0, 28}},
      {"Alt+keypad Enter", Press(kVkReturn, 28, 13, kRightAlt | kEnhancedKey), {0, 166}},
      {"Alt+Esc", Press(kVkEscape, 1, 27, kLeftAlt), {0, 1}},
      {"Alt+Esc without its character", Press(kVkEscape, 1, 0, kLeftAlt), {0, 1}},
      {"AltGr+Q types its character", Press('Q', 16, '@', kRightAlt | kLeftCtrl), {'@'}},
      {"Ctrl+2 is NUL", Press('2', 3, 0, kLeftCtrl), {0, 3}},
      {"Shift alone", Press(kVkShift, 42, 0, kShift), {}},
      {"Ctrl alone", Press(kVkControl, 29, 0, kLeftCtrl), {}},
      {"Alt alone", Press(kVkMenu, 56, 0, kLeftAlt), {}},
      {"a key the console can't name", Press(0, 0, 0), {}},
      {"Alt with a key the console can't name", Press(0, 0, '?', kLeftAlt), {}},
      {"the release of a", Release(Press('A', 30, 'a')), {}},
      {"the release of F1", Release(Press(kVkF1, 59, 0)), {}},
      {"the release of Esc", Release(Press(kVkEscape, 1, 0)), {}},
  };
  for (const KeyCase& c : cases) {
    KeyCodes codes = TranslateKey(c.event);
    // Only the first count entries belong to the result, so they alone are compared; a code too
    // many or too few fails the case as well as a wrong one.
    std::vector<int> got(codes.codes.begin(), codes.codes.begin() + codes.count);
    EXPECT_EQ(got, c.codes) << c.what;
  }
}

}  // namespace
}  // namespace veltram
