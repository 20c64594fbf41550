#pragma once

// The codes of a PC keyboard that ReadKey gives on every platform: a key with a character gives
// that character; a key without one gives 0 and then its extended code, which differs with
// Shift, Ctrl or Alt held. The POSIX key decoder and the Win32 key translation both speak them.

namespace veltram::pc_key {

// Character codes that the program and the platforms name.
inline constexpr int kBackspace = 8;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;

/// The extended codes of one key without a character: plain and with Shift, Ctrl or Alt held;
/// 0 where the PC keyboard gives none.
struct Extended {
  int plain;
  int shift;
  int ctrl;
  int alt;
};

inline constexpr Extended kF1{59, 84, 94, 104};
inline constexpr Extended kF2{60, 85, 95, 105};
inline constexpr Extended kF3{61, 86, 96, 106};
inline constexpr Extended kF4{62, 87, 97, 107};
inline constexpr Extended kF5{63, 88, 98, 108};
inline constexpr Extended kF6{64, 89, 99, 109};
inline constexpr Extended kF7{65, 90, 100, 110};
inline constexpr Extended kF8{66, 91, 101, 111};
inline constexpr Extended kF9{67, 92, 102, 112};
inline constexpr Extended kF10{68, 93, 103, 113};
inline constexpr Extended kF11{133, 135, 137, 139};
inline constexpr Extended kF12{134, 136, 138, 140};
inline constexpr Extended kHome{71, 71, 119, 151};
inline constexpr Extended kUp{72, 72, 141, 152};
inline constexpr Extended kPageUp{73, 73, 132, 153};
inline constexpr Extended kLeft{75, 75, 115, 155};
inline constexpr Extended kCenter{76, 76, 143, 0};  ///< The keypad's 5 without Num Lock.
inline constexpr Extended kRight{77, 77, 116, 157};
inline constexpr Extended kEnd{79, 79, 117, 159};
inline constexpr Extended kDown{80, 80, 145, 160};
inline constexpr Extended kPageDown{81, 81, 118, 161};
inline constexpr Extended kInsert{82, 82, 146, 162};
inline constexpr Extended kDelete{83, 83, 147, 163};
/// Tab has a character of its own when pressed alone; kOwnCharacter marks that.
inline constexpr int kOwnCharacter = -1;
inline constexpr Extended kTab{kOwnCharacter, 15, 148, 165};

/// Ctrl+@ (Ctrl+2): the keyboard's NUL, no character and the extended code 3.
inline constexpr int kCtrlAt = 3;
/// Alt with the keypad's Enter and with the keypad's slash.
inline constexpr int kAltKeypadEnter = 166;
inline constexpr int kAltKeypadSlash = 164;
/// Alt along the digit row, 1 to =, gives 120 to 131: the key's scan code and this.
inline constexpr int kAltDigitRowOffset = 118;

}  // namespace veltram::pc_key
