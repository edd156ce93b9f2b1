// Opening and closing the real console, and putting the terminal back on
// every way out: CloseTerminal, exit (atexit), and the signals that end the
// program, which ncurses leaves alone (it restores on SIGINT and SIGTERM only,
// and not on a crash). A signal handler may only write() and tcsetattr(),
// so the restoring text is made ready when the terminal is opened; before
// it, the handler runs the one cleanup another room has set.
#include "console/terminal.h"

#include <curses.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/curses_backend.h"

namespace {

// Every signal whose default action ends the process.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,    SIGQUIT, SIGINT,  SIGSEGV, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGILL,    SIGTRAP, SIGSYS,  SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

volatile sig_atomic_t g_open = 0;
// The terminal's keyboard: standard input, or /dev/tty for the whole
// terminal when standard input is a pipe.
volatile sig_atomic_t g_inputFd = STDIN_FILENO;
FILE* g_inputFile = nullptr;  // /dev/tty when opened for it
FatalSignalCleanup volatile g_cleanup = nullptr;
termios g_savedModes;
char g_restore[256];
size_t g_restoreLength = 0;

SCREEN* g_screen = nullptr;
WINDOW* g_window = nullptr;
CursesBackend* g_backend = nullptr;

bool IsString(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

// A terminfo string without its padding ("$<5>"), which only tputs honours.
void AppendCapability(std::string& out, const char* name) {
  char copy[16];
  std::snprintf(copy, sizeof copy, "%s", name);
  const char* value = tigetstr(copy);
  if (!IsString(value)) return;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
}

void PrepareRestore() {
  std::string restore;
  AppendCapability(restore, "sgr0");
  AppendCapability(restore, "cnorm");
  AppendCapability(restore, "rmkx");
  AppendCapability(restore, "rmcup");
  g_restoreLength = restore.size() < sizeof g_restore ? restore.size() : 0;
  std::memcpy(g_restore, restore.data(), g_restoreLength);
}

void RestoreFromSignal(int signal) {
  const int savedErrno = errno;
  // A second signal during the cleanup (a hang-up comes from tmux and then
  // from the kernel) would meet the default action and end the program
  // halfway through it; it waits until the cleanup is done.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  if (const FatalSignalCleanup cleanup = g_cleanup) cleanup();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (g_open) {
    g_open = 0;
    ssize_t written = write(STDOUT_FILENO, g_restore, g_restoreLength);
    (void)written;
    tcsetattr(g_inputFd, TCSANOW, &g_savedModes);
  }
  errno = savedErrno;
  raise(signal);  // the default action, now that the handler is reset
}

// A signal the user had ignored (nohup) stays ignored; the end of the
// input then ends the program instead.
void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = RestoreFromSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (const int signal : kEndingSignals) {
    struct sigaction previous = {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void RemoveSignalHandlers() {
  for (const int signal : kEndingSignals) {
    struct sigaction current = {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler == RestoreFromSignal) ::signal(signal, SIG_DFL);
  }
}

void NoteResize(int) { CursesKeyboard::NoteResizeSignal(); }

// Our own SIGWINCH handler, set before newterm so that ncurses sets none:
// ncurses would cut the console's window down to a smaller terminal, and
// the backend repaints from the whole window instead. No SA_RESTART, so
// that a waiting key read is interrupted and the screen follows at once.
void InstallResizeHandler() {
  struct sigaction action = {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGWINCH, &action, nullptr);
}

volatile sig_atomic_t g_wholeResized = 0;
void NoteWholeResize(int) { g_wholeResized = 1; }

void RemoveResizeHandler() {
  struct sigaction current = {};
  sigaction(SIGWINCH, nullptr, &current);
  if (current.sa_handler == NoteResize || current.sa_handler == NoteWholeResize) ::signal(SIGWINCH, SIG_DFL);
}

bool SameFile(int a, int b) {
  struct stat first, second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool TerminalSize(int& width, int& height) {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = size.ws_col;
    height = size.ws_row;
    return true;
  }
  char colsName[] = "cols", linesName[] = "lines";
  width = tigetnum(colsName);
  height = tigetnum(linesName);
  return width > 0 && height > 0;
}

// The terminfo entry alone, without touching the terminal: is it a screen
// that can place the cursor (kUnknownType when TERM names none that can),
// and how large is it.
TerminalStatus ProbeTerminal(int& width, int& height) {
  int error = 0;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return TerminalStatus::kUnknownType;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return TerminalStatus::kUnknownType;
  char cup[] = "cup";
  const bool addressable = IsString(tigetstr(cup));
  const bool sized = TerminalSize(width, height);
  PrepareRestore();
  del_curterm(cur_term);
  if (!addressable) return TerminalStatus::kUnknownType;
  return sized ? TerminalStatus::kOpened : TerminalStatus::kNotATerminal;
}

// Either way of opening ends here: the size is the screen's, and a fatal
// signal or the program's exit puts the terminal back as it was.
void MarkOpen(int& width, int& height) {
  width = COLS;
  height = LINES;
  g_open = 1;
  InstallSignalHandlers();
  static bool atExitSet = false;
  if (!atExitSet) {
    std::atexit(CloseTerminal);
    atExitSet = true;
  }
}

}  // namespace

void SetFatalSignalCleanup(FatalSignalCleanup cleanup) { g_cleanup = cleanup; }

TerminalStatus OpenTerminal(int& width, int& height) {
  width = 0;
  height = 0;
  if (g_open) {
    width = COLS;
    height = LINES;
    return TerminalStatus::kOpened;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return TerminalStatus::kNotATerminal;
  // The size is the terminal's own, for the size check and for the screen:
  // LINES or COLUMNS exported by a shell would otherwise override it, and
  // a screen of LINES=20 rows would pass the check and then lose rows.
  // use_tioctl keeps asking the terminal once the environment is ignored.
  use_env(FALSE);
  use_tioctl(TRUE);
  const TerminalStatus probed = ProbeTerminal(width, height);
  if (probed != TerminalStatus::kOpened) return probed;
  if (width < kScreenColumns || height < kScreenRows) return TerminalStatus::kTooSmall;
  if (tcgetattr(STDIN_FILENO, &g_savedModes) != 0) return TerminalStatus::kNotATerminal;

  InstallResizeHandler();
  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) {
    RemoveResizeHandler();
    return TerminalStatus::kNotATerminal;
  }
  raw();  // Ctrl+C is the key 3, not a signal
  noecho();
  nonl();  // Enter is 13
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(25);
  g_window = newwin(LINES, kScreenColumns, 0, 0);
  g_backend = new CursesBackend(g_window, STDIN_FILENO);
  MarkOpen(width, height);
  wrefresh(g_window);  // enters the alternate screen now, blank
  SetConsoleBackend(g_backend);
  return TerminalStatus::kOpened;
}

void CloseTerminal() {
  if (!g_open) return;
  SetConsoleBackend(nullptr);
  RemoveSignalHandlers();
  RemoveResizeHandler();
  curs_set(1);
  endwin();
  g_open = 0;
  delete g_backend;
  g_backend = nullptr;
  delwin(g_window);
  g_window = nullptr;
  delscreen(g_screen);
  g_screen = nullptr;
  tcsetattr(g_inputFd, TCSANOW, &g_savedModes);
  if (g_inputFile != nullptr) {
    std::fclose(g_inputFile);
    g_inputFile = nullptr;
  }
  g_inputFd = STDIN_FILENO;
}

TerminalStatus OpenWholeTerminal(int& width, int& height) {
  width = 0;
  height = 0;
  if (g_open) return TerminalStatus::kNotATerminal;
  if (!isatty(STDOUT_FILENO)) return TerminalStatus::kNotATerminal;
  use_env(FALSE);
  use_tioctl(TRUE);
  const TerminalStatus probed = ProbeTerminal(width, height);
  if (probed != TerminalStatus::kOpened) return probed;
  if (width < kScreenColumns || height < kScreenRows) return TerminalStatus::kTooSmall;
  // A run piped in takes standard input: the keys come from the terminal itself.
  FILE* input = stdin;
  if (!isatty(STDIN_FILENO)) {
    input = std::fopen("/dev/tty", "r");
    if (input == nullptr) return TerminalStatus::kNotATerminal;
  }
  const int inputFd = fileno(input);
  if (tcgetattr(inputFd, &g_savedModes) != 0) {
    if (input != stdin) std::fclose(input);
    return TerminalStatus::kNotATerminal;
  }
  // A handler of our own, set before newterm so that ncurses sets none:
  // TakeTerminalResize then resizes the screen where the program looks.
  // No SA_RESTART, so that a poll() that waits is interrupted at once.
  struct sigaction resize = {};
  resize.sa_handler = NoteWholeResize;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  g_screen = newterm(nullptr, stdout, input);
  if (g_screen == nullptr) {
    RemoveResizeHandler();
    if (input != stdin) std::fclose(input);
    return TerminalStatus::kNotATerminal;
  }
  g_inputFile = input != stdin ? input : nullptr;
  g_inputFd = inputFd;
  raw();  // Ctrl+C is the key 3, not a signal
  noecho();
  nonl();
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(25);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  curs_set(0);
  if (has_colors()) {
    start_color();
    use_default_colors();
  }
  MarkOpen(width, height);
  refresh();
  return TerminalStatus::kOpened;
}

int TerminalInputFd() { return g_inputFd; }

bool TakeTerminalResize() {
  if (!g_wholeResized) return false;
  g_wholeResized = 0;
  int width = 0, height = 0;
  if (TerminalSize(width, height)) resizeterm(height, width);
  return true;
}

void SetAsideKeysReadAhead() {
  if (g_backend != nullptr) g_backend->Keyboard().SetAsideReadAhead();
}

void KeepKeysTypedAhead(const char* bytes, size_t length) {
  if (g_backend != nullptr && length > 0) g_backend->Keyboard().KeepTypedAhead(bytes, length);
}

bool TerminalIsOpen() { return g_open != 0; }

void ReportNoConsoleAndWait(const char* why) {
  std::fputs("Failed to get a handle to STDOUT!", stdout);
  std::fputs("\nany key to exit", stdout);
  std::fflush(stdout);
  if (why != nullptr) {
    std::fprintf(stderr, "\n%s\n", why);
    std::fflush(stderr);
  }
  termios saved = {};
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  // With standard output in a file or a pipe and the keyboard still there,
  // the user would wait on a blank terminal for a key nobody asked for, and
  // a pager at the pipe's end reads the same keyboard in modes of its own:
  // the program ends at once and leaves them as they are.
  if (terminal && !isatty(STDOUT_FILENO)) {
    if (!SameFile(STDOUT_FILENO, STDERR_FILENO)) {
      std::fputs("adc786: standard output is not a terminal; the full-screen utility needs one\n", stderr);
      std::fflush(stderr);
    }
    return;
  }
  if (terminal) {
    termios single = saved;
    single.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    single.c_cc[VMIN] = 1;
    single.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &single);
  }
  char key = 0;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

bool SayWhyNotOpened(TerminalStatus status, int width, int height, std::FILE* out) {
  switch (status) {
    case TerminalStatus::kOpened:
      return true;
    case TerminalStatus::kNotATerminal:
      ReportNoConsoleAndWait();
      break;
    case TerminalStatus::kUnknownType:
      ReportNoConsoleAndWait(UnknownTerminalAdvice().c_str());
      break;
    case TerminalStatus::kTooSmall:
      std::fprintf(out, "adc786 needs a terminal of at least 80x25; this one is %dx%d.\n", width, height);
      break;
  }
  return false;
}

std::string UnknownTerminalAdvice() {
  const char* term = std::getenv("TERM");
  const std::string fix = "start it as TERM=xterm-256color adc786";
  if (term == nullptr) return "adc786: TERM is not set, so the terminal's type is unknown; " + fix;
  if (*term == '\0') return "adc786: TERM is empty, so the terminal's type is unknown; " + fix;
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) == OK) {
    del_curterm(cur_term);
    return std::string("adc786: the terminal type TERM=") + term + " cannot place the cursor; " + fix;
  }
  return std::string("adc786: this machine's terminfo has no entry for TERM=") + term + "; " + fix +
         ", or install the entry (Debian's ncurses-term holds most)";
}
