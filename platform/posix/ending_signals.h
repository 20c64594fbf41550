#pragma once

// The signals that end the program by default: a hang-up, Ctrl+C, Ctrl+\ and a request to end.
// Where the program must leave something in order before it goes (the terminal's mode, its
// private directory), it catches them, puts things in order and then ends by the same signal.

#include <signal.h>

#include <iterator>

namespace veltram {

inline constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

/// The actions that catching the ending signals replaced.
struct SavedSignalActions {
  struct sigaction actions[std::size(kEndingSignals)];
};

/// Sets `handler` for every ending signal, with every signal blocked while it runs; what it
/// replaces goes into `saved`.
void CatchEndingSignals(void (*handler)(int), SavedSignalActions& saved);

/// Sets back the actions that CatchEndingSignals replaced.
void RestoreEndingSignals(const SavedSignalActions& saved);

/// Adds every ending signal to `set`.
void AddEndingSignals(sigset_t& set);

}  // namespace veltram
