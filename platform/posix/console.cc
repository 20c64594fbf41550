// The console on POSIX: the terminal, reached through /dev/tty even when standard input or
// output is redirected; standard input and output through their descriptors.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/held_destination.h"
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

// The console's state.
struct ConsoleState {
  int terminal = -1;           // The console's own input and output, or -1 without one.
  bool clears_screen = false;  // True when the terminal is known to take the clear-screen codes.
  bool output_is_console = false;  // Standard output is that very terminal.
  bool input_is_console = false;   // Standard input is that very terminal: answers are typed.
  bool progress_shown = false;     // A progress line stands on the terminal's last line.
  KeyDecoder keys;
  // The terminal's mode while no key is awaited; a signal that ends the program during the wait
  // puts it back before the program goes.
  struct termios saved_mode;
  // The mode while a key is awaited, set again when the program is continued after a stop.
  struct termios raw_mode;
};
ConsoleState console;

extern "C" void RestoreModeAndDie(int signal_number) {
  tcsetattr(console.terminal, TCSANOW, &console.saved_mode);
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// True when the program's process group is the terminal's foreground: only then is the terminal's
// mode the program's to set.
bool InForeground() { return tcgetpgrp(console.terminal) == getpgrp(); }

// Stopped at the key (kill -TSTP), the program gives the terminal back in its normal mode, as a
// shell expects of a job it takes the terminal back from, and then stops as the signal asks.
extern "C" void RestoreModeAndStop(int signal_number) {
  int saved_errno = errno;
  if (InForeground()) tcsetattr(console.terminal, TCSANOW, &console.saved_mode);
  struct sigaction stop {};
  struct sigaction catching {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(signal_number, &stop, &catching);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  raise(signal_number);
  // The stop happens here, and the program goes on from here once it is continued.
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  sigaction(signal_number, &catching, nullptr);
  // Where no stop happened (a process group that no shell controls, as under tmux, screen or
  // ssh -t, where the system drops the stop), no continue follows to set the key mode again: it
  // is set here, so that ENTER and ESC still count. After a real stop and a continue in the
  // foreground it is what the continue set already.
  if (InForeground()) tcsetattr(console.terminal, TCSANOW, &console.raw_mode);
  errno = saved_errno;
}

// Continued at the key, whatever stopped it (SIGSTOP can't be caught), the program finds the
// terminal as the shell left it, in line mode: it sets its key mode again, so that the next ENTER
// counts. Only a job in the foreground does: one continued in the background leaves the terminal
// as the shell has it, until it is continued in the foreground.
extern "C" void ReapplyRawMode(int) {
  int saved_errno = errno;
  if (InForeground()) tcsetattr(console.terminal, TCSANOW, &console.raw_mode);
  errno = saved_errno;
}

// Sets `handler` for `signal_number`, with every signal blocked while it runs, unless the signal
// was ignored when the program started; false when it was ignored or can't be caught.
bool CatchSignal(int signal_number, void (*handler)(int), struct sigaction& saved) {
  if (sigaction(signal_number, nullptr, &saved) != 0 || saved.sa_handler == SIG_IGN) return false;
  struct sigaction catching {};
  catching.sa_handler = handler;
  sigfillset(&catching.sa_mask);
  return sigaction(signal_number, &catching, nullptr) == 0;
}

// Raw mode for as long as one key is awaited: no echo, no line editing, no signals from the
// keyboard, so that Ctrl+C is an ordinary key. A stop and a continue during the wait leave it
// raw again; the mode before it is set back however the wait ends.
class RawMode {
 public:
  RawMode() {
    if (tcgetattr(console.terminal, &console.saved_mode) != 0) return;
    CatchEndingSignals(RestoreModeAndDie, saved_actions_);
    struct termios raw = console.saved_mode;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    console.raw_mode = raw;
    catches_stop_ = CatchSignal(SIGTSTP, RestoreModeAndStop, saved_stop_);
    catches_continue_ = CatchSignal(SIGCONT, ReapplyRawMode, saved_continue_);
    active_ = tcsetattr(console.terminal, TCSANOW, &raw) == 0;
    if (!active_) RestoreSignals();
  }
  ~RawMode() {
    if (!active_) return;
    // No continue may set the key mode again once the wait is over.
    if (catches_continue_) sigaction(SIGCONT, &saved_continue_, nullptr);
    tcsetattr(console.terminal, TCSANOW, &console.saved_mode);
    RestoreSignals();
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  bool Active() const { return active_; }

 private:
  void RestoreSignals() {
    if (catches_continue_) sigaction(SIGCONT, &saved_continue_, nullptr);
    if (catches_stop_) sigaction(SIGTSTP, &saved_stop_, nullptr);
    RestoreEndingSignals(saved_actions_);
  }

  bool active_ = false;
  SavedSignalActions saved_actions_{};
  bool catches_stop_ = false;
  bool catches_continue_ = false;
  struct sigaction saved_stop_ {};
  struct sigaction saved_continue_ {};
};

// A standard stream that the program was started without (`veltram >&-`) would be the number
// that the next descriptor opened takes: the terminal opened for the key would become standard
// output and be written to unfiltered. Each one closed is opened on /dev/null first, so that it
// reads as empty and writes into nothing. Where even that fails, the program ends at once,
// having written nothing anywhere.
void OpenClosedStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower ones are open, so the lowest free number is this one.
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) _exit(1);
  }
}

// True when `fd` is the program's controlling terminal, the one that /dev/tty opens: a
// terminal whose session is the program's own.
bool ControllingTerminal(int fd) {
  pid_t session = tcgetsid(fd);
  return session != -1 && session == getsid(0);
}

}  // namespace

const std::string_view kSystemHelpSwitch = "";

long ReadStandardInputBytes(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t count = read(STDIN_FILENO, buffer, size);
    if (count >= 0 || errno != EINTR) return static_cast<long>(count);
  }
}

bool WriteStandardOutputBytes(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

void WriteStandardErrorBytes(std::string_view text) { WriteAll(STDERR_FILENO, text); }

// Names are bytes here, read as UTF-8, the form of nearly every terminal's locale; a lone byte
// 0x80 to 0x9F still counts as C1, for a terminal that reads single bytes.
Character FirstShownCharacter(std::string_view text) { return FirstUtf8Character(text); }

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void StartPlatform() {
  OpenClosedStandardStreams();
  StartSignals();
  StartStandardStreams(isatty(STDOUT_FILENO), isatty(STDERR_FILENO));
  console.terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  console.output_is_console = console.terminal >= 0 && ControllingTerminal(STDOUT_FILENO);
  console.input_is_console = console.terminal >= 0 && ControllingTerminal(STDIN_FILENO);
  // A terminal of unknown kind, or one that says it can't move its cursor, would show the codes
  // as text.
  const char* kind = std::getenv("TERM");
  console.clears_screen = kind != nullptr && *kind != '\0' && std::string_view(kind) != "dumb";
}

void WriteConsoleBytes(std::string_view text) {
  if (console.terminal < 0 || console.output_is_console) return;
  WriteAll(console.terminal, text);
}

void ClearScreen() {
  if (console.terminal < 0 || !console.clears_screen) return;
  WriteAll(console.terminal, "\x1b[H\x1b[2J");
}

int ReadKey() {
  if (int code = console.keys.Take(); code >= 0) return code;
  if (console.terminal < 0) return kNoKey;
  RawMode raw;
  if (!raw.Active()) return kNoKey;
  for (;;) {
    struct pollfd ready = {console.terminal, POLLIN, 0};
    int polled = poll(&ready, 1, console.keys.Pending() ? kSequenceWaitMs : -1);
    if (polled < 0) {
      if (errno == EINTR) continue;
      return kNoKey;
    }
    if (polled == 0) {
      console.keys.Timeout();
    } else {
      unsigned char byte = 0;
      ssize_t count = read(console.terminal, &byte, 1);
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (count <= 0) return kNoKey;  // The terminal has gone.
      console.keys.Feed(byte);
    }
    if (int code = console.keys.Take(); code >= 0) return code;
  }
}

void ExitProgram(int status) {
  EndCopyRun();
  LetHeldDestinationGo();
  EraseProgress();
  if (console.terminal >= 0) close(console.terminal);
  FlushOutput();
  if (OutputLost()) WriteAll(STDERR_FILENO, kOutputLostMessage);
  _exit(status);
}

namespace {

// Where the progress is shown: standard output when it is the terminal, so that it stands in
// order with the lines written there, else the terminal itself; -1 where it can't be shown, on no
// terminal or on one that may not take the codes that erase it.
int ProgressTarget() {
  if (console.terminal < 0 || !console.clears_screen) return -1;
  return console.output_is_console ? STDOUT_FILENO : console.terminal;
}

// The terminal's width in columns, or 0 where it can't tell.
std::size_t TerminalColumns() {
  struct winsize size {};
  if (ioctl(console.terminal, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// Back to the line's start, and everything to its end erased.
constexpr std::string_view kEraseLine = "\r\x1b[K";

}  // namespace

void ShowProgress(std::string_view line) {
  int target = ProgressTarget();
  if (target < 0) return;
  FlushOutput();
  console.progress_shown = true;
  WriteAll(target, std::string(kEraseLine) + ProgressShown(line, TerminalColumns()));
}

void EraseProgress() {
  if (!console.progress_shown) return;
  console.progress_shown = false;
  if (int target = ProgressTarget(); target >= 0) WriteAll(target, kEraseLine);
}

void DiscardTypedKeys() {
  console.keys = KeyDecoder();
  if (console.terminal >= 0) tcflush(console.terminal, TCIFLUSH);
}

bool AnswersTypedAtConsole() { return console.input_is_console; }

bool OutputIsConsole() { return console.output_is_console; }

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

bool WholeText(std::string_view) { return true; }

}  // namespace veltram
