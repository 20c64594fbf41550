#include "platform/posix/key_decoder.h"

#include <string_view>

#include "platform/pc_keys.h"

namespace veltram {

namespace {

using pc_key::kEsc;
constexpr unsigned char kDel = 127;
// A sequence that runs on past this is nothing that a key sends.
constexpr std::size_t kLongestSequence = 16;

struct SequenceCode {
  std::string_view sequence;  // The bytes after the Esc.
  int code;                   // The PC extended code.
};

// What terminals send for the keys without a character (xterm, VT220 and the Linux console).
constexpr SequenceCode kSequences[] = {
    {"[A", pc_key::kUp.plain},        {"[B", pc_key::kDown.plain},   {"[C", pc_key::kRight.plain},
    {"[D", pc_key::kLeft.plain},      {"[E", pc_key::kCenter.plain}, {"[H", pc_key::kHome.plain},
    {"[F", pc_key::kEnd.plain},       {"[Z", pc_key::kTab.shift},    {"OA", pc_key::kUp.plain},
    {"OB", pc_key::kDown.plain},      {"OC", pc_key::kRight.plain},  {"OD", pc_key::kLeft.plain},
    {"OE", pc_key::kCenter.plain},    {"OH", pc_key::kHome.plain},   {"OF", pc_key::kEnd.plain},
    {"OP", pc_key::kF1.plain},        {"OQ", pc_key::kF2.plain},     {"OR", pc_key::kF3.plain},
    {"OS", pc_key::kF4.plain},        {"[1~", pc_key::kHome.plain},  {"[2~", pc_key::kInsert.plain},
    {"[3~", pc_key::kDelete.plain},   {"[4~", pc_key::kEnd.plain},   {"[5~", pc_key::kPageUp.plain},
    {"[6~", pc_key::kPageDown.plain}, {"[7~", pc_key::kHome.plain},  {"[8~", pc_key::kEnd.plain},
    {"[11~", pc_key::kF1.plain},      {"[12~", pc_key::kF2.plain},   {"[13~", pc_key::kF3.plain},
    {"[14~", pc_key::kF4.plain},      {"[15~", pc_key::kF5.plain},   {"[17~", pc_key::kF6.plain},
    {"[18~", pc_key::kF7.plain},      {"[19~", pc_key::kF8.plain},   {"[20~", pc_key::kF9.plain},
    {"[21~", pc_key::kF10.plain},     {"[23~", pc_key::kF11.plain},  {"[24~", pc_key::kF12.plain},
    {"[[A", pc_key::kF1.plain},       {"[[B", pc_key::kF2.plain},    {"[[C", pc_key::kF3.plain},
    {"[[D", pc_key::kF4.plain},       {"[[E", pc_key::kF5.plain},
};

// Alt with a key: the terminal sends Esc and the key's character; the PC code is the key's scan
// code, or for the digit row its own Alt code. Alt+]'s is 27, Esc's number, so it quits the
// confirmation as it does on Windows.
struct AltCode {
  char character;
  int code;
};

constexpr AltCode kAltCodes[] = {
    {'q', 16},  {'w', 17},  {'e', 18},  {'r', 19},  {'t', 20},  {'y', 21},  {'u', 22},
    {'i', 23},  {'o', 24},  {'p', 25},  {'[', 26},  {']', 27},  {'a', 30},  {'s', 31},
    {'d', 32},  {'f', 33},  {'g', 34},  {'h', 35},  {'j', 36},  {'k', 37},  {'l', 38},
    {';', 39},  {'\'', 40}, {'`', 41},  {'\\', 43}, {'z', 44},  {'x', 45},  {'c', 46},
    {'v', 47},  {'b', 48},  {'n', 49},  {'m', 50},  {',', 51},  {'.', 52},  {'/', 53},
    {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124}, {'6', 125}, {'7', 126},
    {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131}, {'\r', 28}, {'\x7f', 14},
    {'\b', 14},
};

int AltCodeOf(unsigned char character) {
  if (character >= 'A' && character <= 'Z') character = static_cast<unsigned char>(character + 32);
  for (const AltCode& entry : kAltCodes) {
    if (static_cast<unsigned char>(entry.character) == character) return entry.code;
  }
  return -1;
}

// True once the bytes after the Esc form a whole sequence.
bool Complete(std::string_view tail) {
  if (tail.size() < 2) return false;
  if (tail[0] == 'O') return true;
  if (tail.size() == 2 && tail[1] == '[') return false;  // The Linux console's "[[" + letter.
  unsigned char last = static_cast<unsigned char>(tail.back());
  return last >= 0x40 && last <= 0x7e;
}

}  // namespace

void KeyDecoder::Extended(int code) {
  Ready(0);
  Ready(code);
}

void KeyDecoder::Feed(unsigned char byte) {
  if (sequence_.empty()) {
    if (byte == kEsc) {
      sequence_.push_back(static_cast<char>(byte));
    } else if (byte == 0) {
      // Ctrl+@ (also Ctrl+Space or Ctrl+2 on many terminals) sends a NUL byte, which can't be
      // given as a character, since 0 announces an extended code: a PC keyboard gives Ctrl+@ as
      // 0 and then its extended code, and so does this.
      Extended(pc_key::kCtrlAt);
    } else {
      Ready(byte == kDel ? pc_key::kBackspace : byte);
    }
    return;
  }
  if (sequence_.size() == 1) {
    if (byte == kEsc) {
      // Esc pressed twice: the first one stands alone.
      Ready(kEsc);
      return;
    }
    if (byte != '[' && byte != 'O') {
      sequence_.clear();
      int code = AltCodeOf(byte);
      if (code >= 0) Extended(code);
      return;
    }
  }
  sequence_.push_back(static_cast<char>(byte));
  std::string_view tail = std::string_view(sequence_).substr(1);
  if (Complete(tail)) {
    Finish(sequence_);
    sequence_.clear();
  } else if (sequence_.size() > kLongestSequence) {
    sequence_.clear();
  }
}

void KeyDecoder::Finish(const std::string& sequence) {
  std::string_view tail = std::string_view(sequence).substr(1);
  for (const SequenceCode& entry : kSequences) {
    if (entry.sequence == tail) {
      Extended(entry.code);
      return;
    }
  }
  // An unknown sequence is passed over.
}

void KeyDecoder::Timeout() {
  if (sequence_.size() == 1) {
    Ready(kEsc);
  } else if (sequence_.size() == 2) {
    // Esc and '[' or 'O' with nothing after them were Alt+[ and Alt+O.
    Extended(AltCodeOf(static_cast<unsigned char>(sequence_[1])));
  }
  sequence_.clear();
}

int KeyDecoder::Take() {
  if (ready_.empty()) return -1;
  int code = ready_.front();
  ready_.pop_front();
  return code;
}

}  // namespace veltram
