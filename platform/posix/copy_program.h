#pragma once

// cp as the copy command starts it and waits for it: started directly, never through a shell,
// its own messages read through the program, and the progress of a long copy shown meanwhile.

#include <signal.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace veltram {

/// Seconds since `start`, a time read from the monotonic clock by Now().
double SecondsSince(double start);

/// The monotonic clock, in seconds.
double Now();

/// The first ending signal that is held back and waiting to be taken, or 0 when none is.
int PendingEndingSignal();

/// Where the progress of a copy is shown: the console, unless a test looks at it.
struct ProgressDisplay {
  void (*show)(std::string_view line) = ShowProgress;
  void (*erase)() = EraseProgress;
};

/// What a long copy shows while it goes on: nothing for about half a second, then the progress
/// of the copy and of its flush together, a few times a second, until Erase.
class CopyProgress {
 public:
  /// `total` is the source's size; `start` the moment the copy began, by Now().
  CopyProgress(std::uint64_t total, double start, ProgressDisplay display = {})
      : total_(total), start_(start), display_(display) {}
  ~CopyProgress() { Erase(); }
  CopyProgress(const CopyProgress&) = delete;
  CopyProgress& operator=(const CopyProgress&) = delete;

  /// Shows the progress when it is due: `copied` bytes written by the copy program, `flushed`
  /// bytes of them on the medium. Counts both halves of the work, so that the line reaches its
  /// end only once the copy is on the medium, and never runs backwards.
  void Update(std::uint64_t copied, std::uint64_t flushed);
  /// True once half a second has passed, so that a copy may start to count what it shows.
  bool Due() const;
  /// Erases the line shown, if any, so that the screen reads as it would without it.
  void Erase();

 private:
  std::uint64_t total_;
  double start_;
  ProgressDisplay display_;
  double last_shown_ = 0;
  bool shown_ = false;
};

/// The messages of the copy program, passed on to standard error line by line as the program's
/// own lines are: without the characters that would steer a terminal when it is one, exact in a
/// file or a pipe.
class ProgramMessages {
 public:
  explicit ProgramMessages(CopyProgress& progress) : progress_(progress) {}
  /// Takes `bytes` as read from the program; writes out each whole line.
  void Take(std::string_view bytes);
  /// Writes out what is left of the last line, as it is.
  void Finish();

 private:
  void Write(std::string_view line);
  CopyProgress& progress_;
  std::string pending_;
};

/// How a run of the copy program ended.
struct ProgramEnd {
  bool started = false;    ///< False when it could not be started; `error` says why.
  SystemError error = 0;   ///< Why it could not be started or awaited.
  bool succeeded = false;  ///< It exited with status 0.
  int signal_pending = 0;  ///< An ending signal that came meanwhile, passed on to it.
};

/// Starts `program` with `arguments` (its own name first) in the directory `directory` (a
/// descriptor), with descriptor `passed` left open in it and `child_mask` as its signal mask,
/// and waits for it, passing its messages on and showing the progress of the file `watched` in
/// `directory` meanwhile. An ending signal that comes while it runs is passed on to it, so that
/// a copy that would be cleared away anyway does not run to its end.
ProgramEnd RunProgram(const std::string& program, std::vector<std::string> arguments, int directory,
                      int passed, const sigset_t& child_mask, const char* watched,
                      CopyProgress& progress);

}  // namespace veltram
