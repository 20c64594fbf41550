#include "tests/harness/pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>

namespace veltram::test {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// In the child: puts `path` on descriptor `fd`, for reading or writing.
void Redirect(const std::optional<std::string>& path, int fd, int flags) {
  if (!path) return;
  int opened = open(path->c_str(), flags, 0644);
  if (opened < 0) _exit(126);
  dup2(opened, fd);
  close(opened);
}

[[noreturn]] void Exec(const Launch& launch) {
  // The program starts as a foreground job at a terminal would, whatever the test runner itself
  // inherited: no signal ignored or blocked.
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
    signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (chdir(launch.directory.c_str()) != 0) _exit(126);
  // The pseudo-terminal takes what an xterm takes, whatever the test runner's own TERM says.
  setenv("TERM", "xterm", 1);
  for (const std::string& pair : launch.environment) putenv(strdup(pair.c_str()));
  Redirect(launch.input_file, STDIN_FILENO, O_RDONLY);
  Redirect(launch.output_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
  Redirect(launch.error_file, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
  for (int fd : launch.closed_streams) close(fd);
  if (launch.file_size_limit >= 0) {
    struct rlimit limit = {static_cast<rlim_t>(launch.file_size_limit),
                           static_cast<rlim_t>(launch.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<char*> arguments;
  for (const std::string& argument : launch.command) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  execvp(arguments[0], arguments.data());
  _exit(127);
}

// In the child, the session leader: starts the program as a shell starts a job, tells its
// process through `report`, waits for it and ends as it ended.
[[noreturn]] void RunAsJob(const Launch& launch, int report) {
  pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    // A group of its own, put in the foreground of the terminal, which is still standard input.
    setpgid(0, 0);
    sigset_t quiet;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGTTOU);
    sigprocmask(SIG_BLOCK, &quiet, nullptr);
    if (tcsetpgrp(STDIN_FILENO, getpid()) != 0) _exit(126);
    Exec(launch);
  }
  setpgid(job, job);
  if (write(report, &job, sizeof job) != sizeof job) _exit(126);
  close(report);
  int status = 0;
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// The state of process `pid`, as the system tells it: 'T' when a signal has stopped it.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::size_t end_of_name = line.rfind(") ");
  return end_of_name == std::string::npos ? '?' : line[end_of_name + 2];
}

}  // namespace

PtySession::~PtySession() {
  if (child_ > 0 && !exited_) {
    if (program_ != child_) kill(program_, SIGKILL);
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtySession::Start(const Launch& launch) {
  if (!launch.with_terminal) {
    child_ = fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
      setsid();  // No controlling terminal: /dev/tty can't be opened.
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      Exec(launch);
    }
    program_ = child_;
    return true;
  }
  struct winsize size = {};
  size.ws_row = 50;
  size.ws_col = 200;
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return false;
  // In packet mode the terminal reports each switch of its flow control (IXON) to this side, and
  // keeps the report until it is read. The program's raw mode switches flow control off for each
  // key that it waits for and on again after it, so every wait shows, even one that is over
  // before a test could look at the terminal's mode. It is on before the program exists: a
  // program that reaches its first wait at once would otherwise switch before anyone listens.
  int packet = 1;
  if (ioctl(master_, TIOCPKT, &packet) != 0 ||
      fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
    close(slave);
    return false;
  }
  int job_report[2] = {-1, -1};  // The job's process, as the session leader tells it.
  if (launch.as_job && pipe2(job_report, O_CLOEXEC) != 0) {
    close(slave);
    return false;
  }
  child_ = fork();
  if (child_ < 0) {
    close(slave);
    return false;
  }
  if (child_ == 0) {
    close(master_);
    // A session of its own, with the terminal as its controlling terminal and standard streams.
    if (login_tty(slave) != 0) _exit(126);
    if (launch.as_job) RunAsJob(launch, job_report[1]);
    Exec(launch);
  }
  // Only the program holds the terminal's side: when it ends, this side reads its end.
  close(slave);
  program_ = child_;
  if (launch.as_job) {
    close(job_report[1]);
    pid_t job = -1;
    bool told = read(job_report[0], &job, sizeof job) == sizeof job;
    close(job_report[0]);
    if (!told) return false;
    program_ = job;
  }
  return true;
}

bool PtySession::Exited() {
  if (exited_) return true;
  int status = 0;
  if (waitpid(child_, &status, WNOHANG) == child_) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return exited_;
}

PtySession::Pumped PtySession::Pump(int timeout_ms) {
  if (master_ < 0) {
    poll(nullptr, 0, timeout_ms);
    return Pumped::kClosed;
  }
  struct pollfd ready = {master_, POLLIN, 0};
  if (poll(&ready, 1, timeout_ms) <= 0) return Pumped::kQuiet;
  char buffer[4096];
  ssize_t count = read(master_, buffer, sizeof buffer);
  // Each packet starts with one byte: 0 before what the program wrote, else the terminal's news.
  if (count > 0 && buffer[0] == TIOCPKT_DATA) {
    screen_.append(buffer + 1, static_cast<std::size_t>(count - 1));
    return Pumped::kData;
  }
  if (count > 0) {
    if ((buffer[0] & TIOCPKT_NOSTOP) != 0) ++raw_mode_switches_;
    return Pumped::kData;
  }
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) return Pumped::kQuiet;
  return Pumped::kClosed;  // EIO: every holder of the terminal has closed it.
}

bool PtySession::WaitFor(std::string_view text, int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::size_t found = screen_.find(text, seen_);
    if (found != std::string::npos) {
      seen_ = found + text.size();
      return true;
    }
    if (RemainingMs(deadline) == 0) return false;
    if (Pump(std::min(RemainingMs(deadline), 20)) != Pumped::kData && Exited()) return false;
  }
}

bool PtySession::CookedMode() const {
  struct termios mode {};
  if (tcgetattr(master_, &mode) != 0) return false;
  return (mode.c_lflag & (ICANON | ECHO)) != 0;
}

bool PtySession::WaitForRawMode(int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (!CookedMode()) return true;
    if (RemainingMs(deadline) == 0 || Exited()) return false;
    Pump(std::min(RemainingMs(deadline), 5));
  }
}

bool PtySession::WaitForRawModeSwitches(std::size_t count, int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (raw_mode_switches_ >= count) return true;
    if (RemainingMs(deadline) == 0) return false;
    if (Pump(std::min(RemainingMs(deadline), 20)) != Pumped::kData && Exited()) return false;
  }
}

bool PtySession::WaitForStop(int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (ProcessState(program_) == 'T') return true;
    if (RemainingMs(deadline) == 0 || Exited()) return false;
    Pump(std::min(RemainingMs(deadline), 5));
  }
}

void PtySession::SetLineMode() {
  struct termios mode {};
  if (tcgetattr(master_, &mode) != 0) return;
  mode.c_iflag |= ICRNL | IXON;
  mode.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
  tcsetattr(master_, TCSANOW, &mode);
}

void PtySession::Type(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtySession::Signal(int signal_number) { kill(program_, signal_number); }

int PtySession::Wait(int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!Exited()) {
    if (RemainingMs(deadline) == 0) {
      if (program_ != child_) kill(program_, SIGKILL);
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
      exited_ = true;
      return -1;
    }
    Pump(std::min(RemainingMs(deadline), 20));
  }
  // What the program wrote just before it ended is still on its way through the terminal.
  while (Pump(100) == Pumped::kData) {
  }
  return status_;
}

std::string PtySession::ScreenAsShown() const {
  static const std::regex kErasedLines("(?:\r\x1b\\[K[^\r\n\x1b]*)+\r\x1b\\[K");
  return std::regex_replace(screen_, kErasedLines, "");
}

}  // namespace veltram::test
