// The handler only sets lock-free flags, which is all a signal handler may
// touch; without SA_RESTART a blocked write or sleep returns at once with
// EINTR, so the thread that was in it sees the request.
#include "cli/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<int> firstSignal{0};
std::atomic<int> signalCount{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free flags");

void OnStopSignal(int signal) {
  int none = 0;
  firstSignal.compare_exchange_strong(none, signal);
  signalCount.fetch_add(1);
  RequestStop();
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A hang-up ignored by whoever started the program (nohup) stays
    // ignored: the run is meant to outlive the terminal.
    struct sigaction before {};
    if (signal == SIGHUP && sigaction(SIGHUP, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int FirstStopSignal() { return firstSignal.load(); }

int StopSignals() { return signalCount.load(); }

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "Ctrl+C";
  }
}
