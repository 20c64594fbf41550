#pragma once

// The signals that end the program by default and that it can catch: a hang-up, Ctrl+C, Ctrl+\,
// a request to end, the user's and the timers' signals, a CPU or file-size limit reached, the
// system's power and I/O notices and the real-time signals. Where the program must leave
// something in order before it goes (the terminal's mode, its private directory), it catches
// them, puts things in order and then ends by the same signal.
//
// Left out on purpose: SIGKILL and SIGSTOP, which no program can catch; SIGPIPE, which the
// program ignores, so that output to a reader that has gone is dropped and the run goes on; and
// the signals that report a fault of the program's own code (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGABRT, SIGSYS), after which it must run none of its code.
//
// A signal that was ignored when the program started (nohup ignores SIGHUP) stays ignored, for
// the program and for every copy command that it starts.

#include <signal.h>

namespace veltram {

/// Sets the signals up at start: notes which ending signals the program inherited as ignored,
/// ignores SIGPIPE, and sets SIGCHLD to its default action, so that the end of each copy
/// command can be awaited. Called once, before any other function here.
void StartSignals();

/// The actions that catching the ending signals replaced, by signal number.
struct SavedSignalActions {
  struct sigaction actions[NSIG];
};

/// Sets `handler` for every ending signal that was not ignored at start, with every signal
/// blocked while it runs; what it replaces goes into `saved`.
void CatchEndingSignals(void (*handler)(int), SavedSignalActions& saved);

/// Sets back the actions that CatchEndingSignals replaced.
void RestoreEndingSignals(const SavedSignalActions& saved);

/// Adds every ending signal to `set`.
void AddEndingSignals(sigset_t& set);

/// Adds to `set` the signals that a child is to start with at their default action: every one
/// that the program changed or catches, unless it was ignored at start.
void AddChildDefaultSignals(sigset_t& set);

}  // namespace veltram
