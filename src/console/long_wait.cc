// The terminal stays in its raw key mode throughout: were Ctrl+C to raise
// SIGINT, the terminal would send it to the whole foreground process group,
// and whatever started the program (make, a shell script) would be stopped
// by it too. The watcher thread reads the keys instead, takes Ctrl+C as the
// stop request and keeps every other byte, in order, for the key reads
// after the wait, which decode them as the terminal's own keys.
#include "console/long_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "console/terminal.h"

namespace {

constexpr char kCtrlC = 3;
constexpr const char* kThreadName = "long wait";
// As much as a terminal itself keeps of the keys typed ahead.
constexpr size_t kMaxTypedAhead = 4096;

StopHandler g_request = nullptr;
StopHandler g_clear = nullptr;

// The state of the one long wait under way (they never nest; an inner one
// changes nothing).
int g_depth = 0;
bool g_interruptible = false;  // SIGINT taken over
struct sigaction g_previousInterrupt;
int g_wakePipe[2] = {-1, -1};
pthread_t g_watcher;
bool g_watching = false;
// The keys the watcher read, written by it alone until it is joined.
char g_typedAhead[kMaxTypedAhead];
size_t g_typedAheadLength = 0;

void OnInterrupt(int) {
  const int savedErrno = errno;
  g_request();
  errno = savedErrno;
}

// Takes what the terminal has: false once it is gone (a hang-up reads as
// the end of the input or EIO).
bool ReadKeys() {
  char bytes[256];
  const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  if (got == 0) return false;
  for (ssize_t i = 0; i < got; ++i) {
    if (bytes[i] == kCtrlC) {
      g_request();
    } else if (g_typedAheadLength < kMaxTypedAhead) {
      g_typedAhead[g_typedAheadLength++] = bytes[i];
    }
  }
  return true;
}

// Reads the terminal until it hangs up or the wait ends. Keys that arrive
// as the wait ends stay in the terminal, after those read here.
void* WatchTheTerminal(void*) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if (fds[1].revents != 0) return nullptr;
    if ((fds[0].revents & POLLIN) != 0) {
      if (ReadKeys()) continue;
      g_request();
      return nullptr;
    }
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      g_request();
      return nullptr;
    }
  }
}

// A SIGINT sent to the program stops the wait too, unless the user had it
// ignored.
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

void ClosePipe() {
  close(g_wakePipe[0]);
  close(g_wakePipe[1]);
  g_wakePipe[0] = g_wakePipe[1] = -1;
}

// The watcher takes no signal: each is handled by the waiting thread, as
// without it. Without a pipe or a thread the wait goes on unwatched: Ctrl+C
// is then a key for the next prompt, and a lost terminal is met at the next
// key read.
void StartWatcher() {
  if (pipe2(g_wakePipe, O_CLOEXEC) != 0) {
    g_wakePipe[0] = g_wakePipe[1] = -1;
    return;
  }
  g_typedAheadLength = 0;
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  g_watching = pthread_create(&g_watcher, nullptr, WatchTheTerminal, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!g_watching) {
    ClosePipe();
    return;
  }
  pthread_setname_np(g_watcher, kThreadName);
}

void StopWatcher() {
  if (!g_watching) return;
  const char wake = 1;
  ssize_t written = write(g_wakePipe[1], &wake, 1);
  (void)written;
  pthread_join(g_watcher, nullptr);
  g_watching = false;
  ClosePipe();
  KeepKeysTypedAhead(g_typedAhead, g_typedAheadLength);
  g_typedAheadLength = 0;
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
  SetAsideKeysReadAhead();
  StartWatcher();
}

LongWait::~LongWait() {
  if (--g_depth > 0 || g_request == nullptr) return;
  StopWatcher();
  if (g_interruptible) sigaction(SIGINT, &g_previousInterrupt, nullptr);
  g_interruptible = false;
  if (g_clear != nullptr) g_clear();
}
