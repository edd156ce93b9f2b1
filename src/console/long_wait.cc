// The terminal's modes are changed by tcsetattr alone, beside ncurses, which
// keeps its own copy only for endwin and never sets them again while keys
// are read. The order matters at both ends: SIGINT has its stopping handler
// before the terminal may raise it, and the terminal no longer raises it
// before the handler that ends the program is back.
#include "console/long_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "console/terminal.h"

namespace {

StopHandler g_request = nullptr;
StopHandler g_clear = nullptr;

// The state of the one long wait under way (they never nest; an inner one
// changes nothing).
int g_depth = 0;
bool g_interruptible = false;  // SIGINT taken over and ISIG on
struct sigaction g_previousInterrupt;
termios g_keyModes;
bool g_modesChanged = false;
int g_wakePipe[2] = {-1, -1};
pthread_t g_watcher;
bool g_watching = false;

void OnInterrupt(int) {
  const int savedErrno = errno;
  g_request();
  errno = savedErrno;
}

// Blocks in poll until the terminal hangs up or the wait ends. No input
// event is asked for, so a typed key neither wakes it nor is read.
void* WatchForHangUp(void*) {
  pollfd fds[2] = {{STDIN_FILENO, 0, 0}, {g_wakePipe[0], POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      g_request();
      return nullptr;
    }
    if (fds[1].revents != 0) return nullptr;
  }
}

// SIGINT is taken over unless the user had it ignored; then Ctrl+C stays a
// byte, as the terminal would not raise a signal anyone listens to.
void TakeOverInterrupt() {
  struct sigaction current = {};
  sigaction(SIGINT, nullptr, &current);
  if (current.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &g_previousInterrupt);
  g_interruptible = true;
}

// ISIG makes Ctrl+C a signal; NOFLSH keeps the terminal from throwing away
// output not yet shown and keys typed ahead when it raises it.
void SetWaitModes() {
  if (tcgetattr(STDIN_FILENO, &g_keyModes) != 0) return;
  termios modes = g_keyModes;
  modes.c_lflag |= ISIG | NOFLSH;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  g_modesChanged = tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
}

void ClosePipe() {
  close(g_wakePipe[0]);
  close(g_wakePipe[1]);
  g_wakePipe[0] = g_wakePipe[1] = -1;
}

// The watcher takes no signal: each is handled by the waiting thread, as
// without it. Without a pipe or a thread the wait goes on unwatched, as
// before, and a lost terminal is met at the next key read.
void StartWatcher() {
  if (pipe2(g_wakePipe, O_CLOEXEC) != 0) {
    g_wakePipe[0] = g_wakePipe[1] = -1;
    return;
  }
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  g_watching = pthread_create(&g_watcher, nullptr, WatchForHangUp, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!g_watching) ClosePipe();
}

void StopWatcher() {
  if (!g_watching) return;
  const char wake = 1;
  ssize_t written = write(g_wakePipe[1], &wake, 1);
  (void)written;
  pthread_join(g_watcher, nullptr);
  g_watching = false;
  ClosePipe();
}

}  // namespace

void SetLongWaitStopHandlers(StopHandler request, StopHandler clear) {
  g_request = request;
  g_clear = clear;
}

LongWait::LongWait() {
  if (g_depth++ > 0 || g_request == nullptr) return;
  if (g_clear != nullptr) g_clear();
  if (!TerminalIsOpen()) return;
  TakeOverInterrupt();
  if (g_interruptible) SetWaitModes();
  StartWatcher();
}

LongWait::~LongWait() {
  if (--g_depth > 0 || g_request == nullptr) return;
  StopWatcher();
  if (g_modesChanged) tcsetattr(STDIN_FILENO, TCSANOW, &g_keyModes);
  g_modesChanged = false;
  if (g_interruptible) sigaction(SIGINT, &g_previousInterrupt, nullptr);
  g_interruptible = false;
  if (g_clear != nullptr) g_clear();
}
