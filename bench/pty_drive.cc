// Times one run of a command for the benchmark, and prints "SECONDS STATUS".
//
//   pty_drive dialogue DIRECTORY ANSWERS OUTPUT COMMAND...
//     Starts COMMAND in a pseudo-terminal of its own, in DIRECTORY, with standard input from the
//     file ANSWERS and standard output to the file OUTPUT, presses ENTER as soon as it waits for
//     a key, and waits for it to end. The time runs from the start to the end, as for a command
//     that asks nothing. ANSWERS "-" leaves standard input at the terminal (Wine gives a program
//     a console only then).
//   pty_drive plain COMMAND...
//     Starts COMMAND directly, without a terminal of its own, and waits for it.

#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Ended, but not yet reaped, so that the session still sees its end.
bool Ended(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child;
}

void Report(Clock::time_point started, int status) {
  std::chrono::duration<double> took = Clock::now() - started;
  printf("%.6f %d\n", took.count(), status);
}

int Dialogue(int argc, char** argv) {
  veltram::test::Launch launch;
  launch.directory = argv[2];
  if (std::strcmp(argv[3], "-") != 0) launch.input_file = argv[3];
  launch.output_file = argv[4];
  for (int i = 5; i < argc; ++i) launch.command.emplace_back(argv[i]);

  veltram::test::PtySession session;
  Clock::time_point started = Clock::now();
  if (!session.Start(launch)) return 70;
  // A fine poll rather than the session's own wait, so that the press adds no measurable delay.
  Clock::time_point deadline = started + std::chrono::minutes(5);
  timespec pause = {0, 100'000};
  while (session.CookedMode() && !Ended(session.Pid()) && Clock::now() < deadline) {
    nanosleep(&pause, nullptr);
  }
  session.Type("\r");
  int status = session.Wait(30 * 60 * 1000);
  Report(started, status);
  return 0;
}

int Plain(int argc, char** argv) {
  std::vector<char*> arguments(argv + 2, argv + argc);
  arguments.push_back(nullptr);
  Clock::time_point started = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) {
    return 70;
  }
  int status = 0;
  waitpid(child, &status, 0);
  Report(started, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && std::strcmp(argv[1], "dialogue") == 0) return Dialogue(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "plain") == 0) return Plain(argc, argv);
  fprintf(stderr,
          "usage: pty_drive dialogue DIRECTORY ANSWERS OUTPUT COMMAND...\n"
          "       pty_drive plain COMMAND...\n");
  return 64;
}
