#include "platform/posix/ending_signals.h"

namespace veltram {

namespace {

constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGIO
    SIGIO,  // SIGPOLL on Linux as well.
#elif defined(SIGPOLL)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// What the signals were when the program started.
struct SignalState {
  sigset_t ignored_at_start;  // The ending signals and SIGPIPE that were ignored at start.
};
SignalState signals;

// Calls `action` with each ending signal's number.
template <typename Action>
void ForEachEndingSignal(Action action) {
  for (int signal_number : kEndingSignals) action(signal_number);
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    action(signal_number);
  }
#endif
}

bool IgnoredNow(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void StartSignals() {
  sigemptyset(&signals.ignored_at_start);
  ForEachEndingSignal([](int signal_number) {
    if (IgnoredNow(signal_number)) sigaddset(&signals.ignored_at_start, signal_number);
  });
  if (IgnoredNow(SIGPIPE)) sigaddset(&signals.ignored_at_start, SIGPIPE);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  // Ignored, SIGCHLD would have every child reaped at its end, its status lost to the wait.
  action.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &action, nullptr);
}

void CatchEndingSignals(void (*handler)(int), SavedSignalActions& saved) {
  struct sigaction catching {};
  catching.sa_handler = handler;
  sigfillset(&catching.sa_mask);
  ForEachEndingSignal([&](int signal_number) {
    if (sigismember(&signals.ignored_at_start, signal_number) == 1) return;
    sigaction(signal_number, &catching, &saved.actions[signal_number]);
  });
}

void RestoreEndingSignals(const SavedSignalActions& saved) {
  ForEachEndingSignal([&](int signal_number) {
    if (sigismember(&signals.ignored_at_start, signal_number) == 1) return;
    sigaction(signal_number, &saved.actions[signal_number], nullptr);
  });
}

void AddEndingSignals(sigset_t& set) {
  ForEachEndingSignal([&](int signal_number) { sigaddset(&set, signal_number); });
}

void AddChildDefaultSignals(sigset_t& set) {
  ForEachEndingSignal([&](int signal_number) {
    if (sigismember(&signals.ignored_at_start, signal_number) != 1) sigaddset(&set, signal_number);
  });
  if (sigismember(&signals.ignored_at_start, SIGPIPE) != 1) sigaddset(&set, SIGPIPE);
  sigaddset(&set, SIGCHLD);
}

}  // namespace veltram
