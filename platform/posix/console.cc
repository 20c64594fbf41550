// The console on POSIX: the terminal, reached through /dev/tty even when standard input or
// output is redirected; standard input and output through their descriptors.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/key_decoder.h"
#include "platform/standard_streams.h"

namespace veltram {

namespace {

// How long the rest of a key's escape sequence may take to arrive; a lone Esc waits this long.
constexpr int kSequenceWaitMs = 50;

// False when not all of `bytes` could be written; what could not is dropped.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int Terminal = -1;  // The console's own input and output, or -1 without one.
KeyDecoder Keys;

// The terminal's mode while no key is awaited; a signal that ends the program during the wait
// puts it back before the program goes.
struct termios SavedMode;

extern "C" void RestoreModeAndDie(int signal_number) {
  tcsetattr(Terminal, TCSANOW, &SavedMode);
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Raw mode for as long as one key is awaited: no echo, no line editing, no signals from the
// keyboard, so that Ctrl+C is an ordinary key.
class RawMode {
 public:
  RawMode() {
    if (tcgetattr(Terminal, &SavedMode) != 0) return;
    CatchEndingSignals(RestoreModeAndDie, saved_actions_);
    struct termios raw = SavedMode;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(Terminal, TCSANOW, &raw) == 0;
    if (!active_) RestoreEndingSignals(saved_actions_);
  }
  ~RawMode() {
    if (!active_) return;
    tcsetattr(Terminal, TCSANOW, &SavedMode);
    RestoreEndingSignals(saved_actions_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  bool Active() const { return active_; }

 private:
  bool active_ = false;
  SavedSignalActions saved_actions_{};
};

}  // namespace

const std::string_view kSystemHelpSwitch = "";

long ReadStandardInputBytes(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t count = read(STDIN_FILENO, buffer, size);
    if (count >= 0 || errno != EINTR) return static_cast<long>(count);
  }
}

bool WriteStandardOutputBytes(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

void StartPlatform() {
  StartStandardStreams(isatty(STDOUT_FILENO));
  Terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

void ClearScreen() {
  if (Terminal < 0) return;
  WriteAll(Terminal, "\x1b[H\x1b[2J");
}

int ReadKey() {
  if (int code = Keys.Take(); code >= 0) return code;
  if (Terminal < 0) return kNoKey;
  RawMode raw;
  if (!raw.Active()) return kNoKey;
  for (;;) {
    struct pollfd ready = {Terminal, POLLIN, 0};
    int polled = poll(&ready, 1, Keys.Pending() ? kSequenceWaitMs : -1);
    if (polled < 0) {
      if (errno == EINTR) continue;
      return kNoKey;
    }
    if (polled == 0) {
      Keys.Timeout();
    } else {
      unsigned char byte = 0;
      ssize_t count = read(Terminal, &byte, 1);
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (count <= 0) return kNoKey;  // The terminal has gone.
      Keys.Feed(byte);
    }
    if (int code = Keys.Take(); code >= 0) return code;
  }
}

void ExitProgram(int status) {
  EndCopyRun();
  if (Terminal >= 0) close(Terminal);
  FlushOutput();
  if (OutputLost()) WriteAll(STDERR_FILENO, kOutputLostMessage);
  _exit(status);
}

}  // namespace veltram
