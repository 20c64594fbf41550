#include "platform/posix/ending_signals.h"

namespace veltram {

void CatchEndingSignals(void (*handler)(int), SavedSignalActions& saved) {
  struct sigaction catching {};
  catching.sa_handler = handler;
  sigfillset(&catching.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &catching, &saved.actions[i]);
  }
}

void RestoreEndingSignals(const SavedSignalActions& saved) {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &saved.actions[i], nullptr);
  }
}

void AddEndingSignals(sigset_t& set) {
  for (int signal_number : kEndingSignals) sigaddset(&set, signal_number);
}

}  // namespace veltram
