// The first signal only sets the board layer's flag, which is safe in a
// signal handler; without SA_RESTART a blocked write or sleep returns at
// once. A second one ends the program as the signal would, leaving no
// temporary file of a save behind: the way out of a writer that waits on
// a reader that never reads.
#include "cli/stop_signals.h"

#include <signal.h>

#include "files/file_replace.h"

namespace {

void OnStopSignal(int signal) {
  if (!StopRequested()) {
    RequestStop();
    return;
  }
  RemoveUnfinishedSave();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
