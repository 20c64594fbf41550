#include "platform/posix/key_decoder.h"

#include <string_view>

namespace veltram {

namespace {

constexpr unsigned char kEsc = 27;
constexpr unsigned char kDel = 127;
constexpr int kBackspace = 8;
// Ctrl+@ (also Ctrl+Space or Ctrl+2 on many terminals) sends a NUL byte, which no code of a
// character key may be: a PC keyboard gives it as 0 and then 3.
constexpr int kCtrlAtCode = 3;
// A sequence that runs on past this is nothing that a key sends.
constexpr std::size_t kLongestSequence = 16;

struct SequenceCode {
  std::string_view sequence;  // The bytes after the Esc.
  int code;                   // The PC extended code.
};

// What terminals send for the keys without a character (xterm, VT220 and the Linux console).
constexpr SequenceCode kSequences[] = {
    {"[A", 72},   {"[B", 80},    {"[C", 77},    {"[D", 75},   {"[E", 76},   {"[H", 71},
    {"[F", 79},   {"[Z", 15},    {"OA", 72},    {"OB", 80},   {"OC", 77},   {"OD", 75},
    {"OE", 76},   {"OH", 71},    {"OF", 79},    {"OP", 59},   {"OQ", 60},   {"OR", 61},
    {"OS", 62},   {"[1~", 71},   {"[2~", 82},   {"[3~", 83},  {"[4~", 79},  {"[5~", 73},
    {"[6~", 81},  {"[7~", 71},   {"[8~", 79},   {"[11~", 59}, {"[12~", 60}, {"[13~", 61},
    {"[14~", 62}, {"[15~", 63},  {"[17~", 64},  {"[18~", 65}, {"[19~", 66}, {"[20~", 67},
    {"[21~", 68}, {"[23~", 133}, {"[24~", 134}, {"[[A", 59},  {"[[B", 60},  {"[[C", 61},
    {"[[D", 62},  {"[[E", 63},
};

// Alt with a key: the terminal sends Esc and the key's character; the PC code is the key's scan
// code, or for the digit row its own Alt code.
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
      Extended(kCtrlAtCode);
    } else {
      Ready(byte == kDel ? kBackspace : byte);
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
