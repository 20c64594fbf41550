#include "platform/posix/copy_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/descriptor.h"
#include "platform/posix/ending_signals.h"
#include "platform/standard_streams.h"
#include "text/progress.h"
#include "text/shown_text.h"

extern char** environ;

namespace veltram {

namespace {

// How long a copy runs before its progress is shown: a small file never gets that far, so it
// pays for nothing but one wait.
constexpr double kProgressDelay = 0.5;
// How often the progress is shown once it is: a few times a second.
constexpr double kProgressInterval = 0.25;
// A message line longer than this is passed on in pieces, so that memory stays bounded whatever
// the program writes.
constexpr std::size_t kLongestMessage = 4096;

// A descriptor by which the end of `child` can be awaited with poll, or -1 where the system has
// none; the end of the message pipe tells it then.
int ProcessDescriptor(pid_t child) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
  (void)child;
  return -1;
#endif
}

// Reads what the program has written to its messages; false once the pipe has ended or failed.
bool ReadMessages(int pipe, ProgramMessages& messages) {
  char buffer[4096];
  for (;;) {
    ssize_t count = read(pipe, buffer, sizeof buffer);
    if (count > 0) {
      messages.Take(std::string_view(buffer, static_cast<std::size_t>(count)));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return count < 0 && errno == EAGAIN;
  }
}

}  // namespace

double Now() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double SecondsSince(double start) { return Now() - start; }

int PendingEndingSignal() {
  sigset_t pending;
  sigset_t ending;
  sigemptyset(&ending);
  AddEndingSignals(ending);
  if (sigpending(&pending) != 0) return 0;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&ending, signal_number) != 1 || sigismember(&pending, signal_number) != 1) {
      continue;
    }
    // An ignored signal waits while it is held, and is then dropped: it ends nothing.
    struct sigaction action {};
    if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
      return signal_number;
    }
  }
  return 0;
}

bool CopyProgress::Due() const { return SecondsSince(start_) >= kProgressDelay; }

void CopyProgress::Update(std::uint64_t copied, std::uint64_t flushed) {
  double seconds = SecondsSince(start_);
  if (seconds < kProgressDelay || (shown_ && seconds - last_shown_ < kProgressInterval)) return;
  copied = std::min(copied, total_);
  flushed = std::min(flushed, copied);
  // Half for the copy, half for its flush: on a slow stick the flush is as long as the copy.
  std::uint64_t done = copied / 2 + flushed / 2;
  display_.show(ProgressLine(done, total_, seconds));
  shown_ = true;
  last_shown_ = seconds;
}

void CopyProgress::Erase() {
  if (!shown_) return;
  display_.erase();
  shown_ = false;
}

void ProgramMessages::Take(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t end;
  while ((end = pending_.find('\n')) != std::string::npos) {
    Write(std::string_view(pending_).substr(0, end + 1));
    pending_.erase(0, end + 1);
  }
  if (pending_.size() > kLongestMessage) {
    Write(pending_);
    pending_.clear();
  }
}

void ProgramMessages::Finish() {
  if (!pending_.empty()) Write(pending_);
  pending_.clear();
}

void ProgramMessages::Write(std::string_view line) {
  progress_.Erase();
  if (isatty(STDERR_FILENO) != 1) {
    WriteStandardErrorBytes(line);
    return;
  }
  bool ended = !line.empty() && line.back() == '\n';
  if (ended) line.remove_suffix(1);
  std::string shown = ShownOnTerminal(line, FirstShownCharacter);
  if (ended) shown.push_back('\n');
  WriteStandardErrorBytes(shown);
}

ProgramEnd RunProgram(const std::string& program, std::vector<std::string> arguments, int directory,
                      int passed, const sigset_t& child_mask, const char* watched,
                      CopyProgress& progress) {
  ProgramEnd end;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    end.error = static_cast<SystemError>(errno);
    return end;
  }
  Descriptor messages(ends[0]);
  Descriptor messages_written(ends[1]);
  posix_spawn_file_actions_t actions;
  if (int error = posix_spawn_file_actions_init(&actions); error != 0) {
    end.error = static_cast<SystemError>(error);
    return end;
  }
  posix_spawnattr_t attributes;
  int started = posix_spawnattr_init(&attributes);
  if (started != 0) {
    posix_spawn_file_actions_destroy(&actions);
    end.error = static_cast<SystemError>(started);
    return end;
  }
  started = posix_spawn_file_actions_addfchdir_np(&actions, directory);
  // Passed under its own number, which is within the descriptor limit: a dup2 onto itself only
  // lets the descriptor stay open in the program.
  if (started == 0) started = posix_spawn_file_actions_adddup2(&actions, passed, passed);
  if (started == 0) started = posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  pid_t child = 0;
  if (started == 0) {
    sigset_t defaults;
    sigemptyset(&defaults);
    AddChildDefaultSignals(defaults);
    posix_spawnattr_setsigmask(&attributes, &child_mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    started = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  messages_written.Reset();
  if (started != 0) {
    end.error = static_cast<SystemError>(started);
    return end;
  }
  end.started = true;

  fcntl(messages.Get(), F_SETFL, fcntl(messages.Get(), F_GETFL) | O_NONBLOCK);
  Descriptor process(ProcessDescriptor(child));
  // The ending signals are held while the program runs; this tells the wait the moment one
  // comes. Without it, the wait looks at each timeout.
  sigset_t ending;
  sigemptyset(&ending);
  AddEndingSignals(ending);
  Descriptor signals(signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC));
  ProgramMessages relay(progress);
  bool reading = true;
  for (;;) {
    struct pollfd watching[3] = {
        {messages.Get(), POLLIN, 0}, {process.Get(), POLLIN, 0}, {signals.Get(), POLLIN, 0}};
    // Without a process descriptor the end of the pipe, which the program holds to its end,
    // tells when it has ended.
    if (!reading && process.Get() < 0) break;
    if (!reading) watching[0].fd = -1;
    int wait = static_cast<int>((progress.Due() ? kProgressInterval : kProgressDelay) * 1000);
    int polled = poll(watching, 3, wait);
    if (polled < 0 && errno != EINTR) break;
    if (reading && polled > 0 && (watching[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      reading = ReadMessages(messages.Get(), relay);
    }
    if (polled > 0 && (watching[1].revents & POLLIN) != 0) break;
    if (int signal_number = PendingEndingSignal(); signal_number != 0 && end.signal_pending == 0) {
      end.signal_pending = signal_number;
      kill(child, signal_number);
    }
    // Once passed on, or ignored, a signal still waits, and would wake every poll.
    if (polled > 0 && (watching[2].revents & POLLIN) != 0) signals.Reset();
    struct stat copy {};
    if (progress.Due() && fstatat(directory, watched, &copy, AT_SYMLINK_NOFOLLOW) == 0) {
      progress.Update(static_cast<std::uint64_t>(copy.st_size), 0);
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      end.error = static_cast<SystemError>(errno);
      return end;
    }
  }
  // What it wrote last; a descendant that still holds the pipe is not waited for.
  if (reading) ReadMessages(messages.Get(), relay);
  relay.Finish();
  if (end.signal_pending == 0) end.signal_pending = PendingEndingSignal();
  end.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return end;
}

}  // namespace veltram
