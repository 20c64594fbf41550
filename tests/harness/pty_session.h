#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltram::test {

/// How to start the program under test.
struct Launch {
  std::vector<std::string> command;        ///< The program and its arguments.
  std::string directory;                   ///< The working directory.
  std::vector<std::string> environment;    ///< NAME=value pairs added to the environment.
  std::optional<std::string> input_file;   ///< Standard input from this file, else the terminal.
  std::optional<std::string> output_file;  ///< Standard output to this file, else the terminal.
  std::optional<std::string> error_file;   ///< Standard error to this file, else the terminal.
  bool with_terminal = true;               ///< False: no terminal at all, not even /dev/tty.
  /// Standard streams that the program starts without, as a shell's `>&-` closes them.
  std::vector<int> closed_streams;
  /// True: the program runs as a shell runs a job, in a process group of its own in the
  /// terminal's foreground, under a session leader that waits for it. Only there does SIGTSTP
  /// stop it: the system drops a stop from the keyboard's signals for the group of a session
  /// leader, which no shell could ever continue.
  bool as_job = false;
  long file_size_limit = -1;  ///< A limit on the size of files written, or -1.
};

/// The program under test, running in a pseudo-terminal of its own as its controlling terminal,
/// driven as a person at the keyboard would drive it.
class PtySession {
 public:
  PtySession() = default;
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  /// Starts the program; false when it could not be started.
  bool Start(const Launch& launch);

  /// Waits until the terminal has shown `text` after the part already waited for; the next wait
  /// looks only after it. False when the time runs out or the program ends first.
  bool WaitFor(std::string_view text, int timeout_ms = 10000);

  /// Waits until the terminal is in raw mode (no echo, no line editing): the program is waiting
  /// for a single key. False when the time runs out or the program ends first.
  bool WaitForRawMode(int timeout_ms = 10000);

  /// Waits until the program has set the terminal raw `count` times since it started: it has
  /// begun its count-th wait for a key, and so has taken every key typed before. Each switch is
  /// seen, however soon the program switches back. False when the time runs out or the program
  /// ends first.
  bool WaitForRawModeSwitches(std::size_t count, int timeout_ms = 10000);

  /// Waits until the program has been stopped by a signal. False when the time runs out or the
  /// program ends first.
  bool WaitForStop(int timeout_ms = 10000);

  /// Puts the terminal back into line mode (echo, line editing, signals from the keyboard), as a
  /// shell does when the program in the foreground stops.
  void SetLineMode();

  /// Types `bytes` at the terminal.
  void Type(std::string_view bytes);

  /// Sends a signal to the program.
  void Signal(int signal_number);

  /// Waits for the program to end and gives its exit status, 128 + the signal's number when a
  /// signal ended it, or -1 when it did not end in time (it is then killed).
  int Wait(int timeout_ms = 20000);

  /// Everything the terminal has shown so far.
  const std::string& Screen() const { return screen_; }
  /// The same as the terminal renders it once a long copy's progress is erased: each line that
  /// the program wrote after a carriage return and erased again (CR, erase to the end of the
  /// line) is gone, as it is from the screen. A progress line left standing stays.
  std::string ScreenAsShown() const;

  /// The process that the session waits for: the program, or the session leader of its job.
  pid_t Pid() const { return child_; }
  /// True when the terminal's line discipline echoes and edits lines, as when no key is awaited.
  bool CookedMode() const;

 private:
  enum class Pumped { kData, kQuiet, kClosed };
  /// Reads what the terminal shows, waiting up to `timeout_ms` for it.
  Pumped Pump(int timeout_ms);
  bool Exited();

  int master_ = -1;
  pid_t child_ = -1;
  pid_t program_ = -1;  // The program itself, which signals go to.
  bool exited_ = false;
  int status_ = 0;
  std::string screen_;
  std::size_t seen_ = 0;
  std::size_t raw_mode_switches_ = 0;
};

}  // namespace veltram::test
