// The real console on a pseudo-terminal: the probe program is started on
// one and ended in each way the terminal must survive; afterwards the
// terminal must be back in its own modes and off the alternate screen.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr const char* kLeaveAlternateScreen = "\033[?1049l";
constexpr const char* kEnterAlternateScreen = "\033[?1049h";

class ProbeOnPty {
 public:
  // environment: NAME=VALUE settings for the program; term nullptr: no TERM.
  ProbeOnPty(const char* mode, int columns = 80, int rows = 25, const char* term = "xterm-256color",
             std::vector<std::string> environment = {}) {
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (term != nullptr)
        setenv("TERM", term, 1);
      else
        unsetenv("TERM");
      unsetenv("ESCDELAY");
      unsetenv("LINES");
      unsetenv("COLUMNS");
      for (std::string& setting : environment) putenv(setting.data());
      execl(CONSOLE_PROBE, CONSOLE_PROBE, mode, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ProbeOnPty() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }
  const std::string& output() const { return output_; }

  // Reads what the program writes until text has appeared (true) or ten
  // seconds have passed.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) return false;
    }
    return true;
  }
  void Type(const std::string& keys) {
    ssize_t written = write(master_, keys.data(), keys.size());
    (void)written;
  }
  void Signal(int signal) { kill(pid_, signal); }
  void HangUp() {
    close(master_);
    master_ = -1;
  }
  // The wait status once the program has ended (reading on meanwhile), or
  // -1 after ten seconds.
  int WaitForEnd() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        while (master_ >= 0 && ReadSome(0)) {
        }
        return status;
      }
      if (master_ < 0 || !ReadSome(20)) usleep(20000);  // the poll interval of a bounded wait
    }
    return -1;
  }
  // Whether the terminal turns Ctrl+C into SIGINT now.
  bool RaisesInterrupt() const {
    termios modes = {};
    return tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ISIG) != 0;
  }
  // The terminal's modes as the program left them.
  bool CookedAgain() const {
    termios modes = {};
    if (tcgetattr(master_, &modes) != 0) return false;
    return (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO) && (modes.c_iflag & ICRNL);
  }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return timeoutMs > 0 && fd.revents == 0;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  std::string output_;
};

bool RestoredAfterReady(const std::string& output) {
  const size_t ready = output.find("READY");
  return ready != std::string::npos && output.find(kLeaveAlternateScreen, ready) != std::string::npos;
}

TEST(Terminal, IsRestoredWhateverEndsTheProgram) {
  struct Case {
    const char* mode;
    int signal;     // sent after READY; 0: none
    int endSignal;  // the signal that ends the program; 0: it exits
    int exitStatus;
  };
  const Case cases[] = {
      {"", 0, 0, 0},  // q, after which the program closes the terminal itself
      {"exit", 0, 0, 5},
      {"segv", 0, SIGSEGV, 0},
      {"abort", 0, SIGABRT, 0},
      {"wait", SIGTERM, SIGTERM, 0},
      {"wait", SIGHUP, SIGHUP, 0},
      {"wait", SIGQUIT, SIGQUIT, 0},
      {"wait", SIGINT, SIGINT, 0},
      {"wait", SIGUSR1, SIGUSR1, 0},
      {"wait", SIGALRM, SIGALRM, 0},
  };
  for (const Case& c : cases) {
    ProbeOnPty probe(c.mode);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.WaitFor("READY 80x25")) << c.mode << ": " << probe.output();
    EXPECT_NE(probe.output().find(kEnterAlternateScreen), std::string::npos);
    if (c.mode[0] == '\0') probe.Type("q");
    if (c.signal != 0) probe.Signal(c.signal);
    const int status = probe.WaitForEnd();
    ASSERT_NE(status, -1) << c.mode << " " << c.signal;
    if (c.endSignal != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endSignal) << c.mode << " " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitStatus) << c.mode << " " << status;
    }
    EXPECT_TRUE(RestoredAfterReady(probe.output())) << c.mode << " " << c.signal;
    EXPECT_TRUE(probe.CookedAgain()) << c.mode << " " << c.signal;
  }
}

TEST(Terminal, AHangUpEndsTheProgram) {
  ProbeOnPty byHangUp("wait");
  ASSERT_TRUE(byHangUp.WaitFor("READY"));
  byHangUp.HangUp();
  const int status = byHangUp.WaitForEnd();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;

  // With SIGHUP ignored the lost input ends it, through the input-lost
  // handler, whether the program waits for a key or polls for one.
  for (const char* mode : {"nohup", "nohup-poll"}) {
    ProbeOnPty ignoring(mode);
    ASSERT_TRUE(ignoring.WaitFor("READY")) << mode;
    ignoring.HangUp();
    const int ignoringStatus = ignoring.WaitForEnd();
    EXPECT_TRUE(WIFEXITED(ignoringStatus) && WEXITSTATUS(ignoringStatus) == 3) << mode << " " << ignoringStatus;
  }
}

// Ctrl+C stops a long wait and nothing else: the terminal never turns it
// into SIGINT (which would reach the whole process group: make, a shell
// script); at the key read after it, it is the key 3 again; keys typed
// during the wait, before and after the Ctrl+C, wait for the reads after
// it, in order, an escape sequence still one key; the quit key (Ctrl+\)
// stays a byte; a SIGINT sent from outside stops a wait.
TEST(Terminal, CtrlCStopsALongWaitAndIsAKeyAtThePrompt) {
  ProbeOnPty probe("longwait");
  ASSERT_TRUE(probe.WaitFor("WAITING1")) << probe.output();
  EXPECT_FALSE(probe.RaisesInterrupt());
  probe.Type("x\x03");
  ASSERT_TRUE(probe.WaitFor("STOPPED1")) << probe.output();
  ASSERT_TRUE(probe.WaitFor("KEY1=120")) << probe.output();

  ASSERT_TRUE(probe.WaitFor("WAITING2")) << probe.output();
  probe.Signal(SIGINT);
  ASSERT_TRUE(probe.WaitFor("STOPPED2")) << probe.output();
  EXPECT_FALSE(probe.RaisesInterrupt());
  probe.Type("\x03");
  ASSERT_TRUE(probe.WaitFor("KEY2=3")) << probe.output();

  ASSERT_TRUE(probe.WaitFor("WAITING3")) << probe.output();
  probe.Type("\x1c\x03");
  ASSERT_TRUE(probe.WaitFor("KEY3=28")) << probe.output();

  // Up (its whole sequence), Ctrl+C, then Alt+x and q: each read in turn,
  // one a wait, the second codes kept as from the terminal.
  ASSERT_TRUE(probe.WaitFor("WAITING4")) << probe.output();
  probe.Type("\x1b[A\x03\x1bxq");
  ASSERT_TRUE(probe.WaitFor("KEY4=224")) << probe.output();
  const char* const next[] = {"KEY5=72", "KEY6=0", "KEY7=45", "KEY8=113"};
  for (int n = 5; n <= 8; ++n) {
    ASSERT_TRUE(probe.WaitFor("WAITING" + std::to_string(n))) << probe.output();
    probe.Type("\x03");
    ASSERT_TRUE(probe.WaitFor(next[n - 5])) << probe.output();
  }

  probe.Signal(SIGTERM);
  const int status = probe.WaitForEnd();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(probe.CookedAgain());
}

// A user who had SIGINT ignored (a wrapper's trap '' INT) still stops a
// long wait with Ctrl+C: it is read as a key, not a signal.
TEST(Terminal, CtrlCStopsALongWaitWithSigintIgnored) {
  ProbeOnPty probe("longwait-nointr");
  ASSERT_TRUE(probe.WaitFor("WAITING1")) << probe.output();
  probe.Type("\x03y");
  ASSERT_TRUE(probe.WaitFor("STOPPED1")) << probe.output();
  ASSERT_TRUE(probe.WaitFor("KEY1=121")) << probe.output();
  probe.Signal(SIGTERM);
  EXPECT_NE(probe.WaitForEnd(), -1);
}

// A terminal that goes away in a long wait ends the wait even with SIGHUP
// ignored (the key read after it then ends the program); with SIGHUP in
// force the signal ends the program, as anywhere else.
TEST(Terminal, AHangUpEndsALongWait) {
  ProbeOnPty ignoring("longwait-nohup");
  ASSERT_TRUE(ignoring.WaitFor("WAITING1")) << ignoring.output();
  ignoring.HangUp();
  const int ignoringStatus = ignoring.WaitForEnd();
  EXPECT_TRUE(WIFEXITED(ignoringStatus) && WEXITSTATUS(ignoringStatus) == 3) << ignoringStatus;

  ProbeOnPty byHangUp("longwait");
  ASSERT_TRUE(byHangUp.WaitFor("WAITING1")) << byHangUp.output();
  byHangUp.HangUp();
  const int status = byHangUp.WaitForEnd();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
}

// A hidden cursor is left where the last update ended; shown again, it
// must appear where the text goes on, never first at the old place.
TEST(Terminal, AShownCursorAppearsOnlyAtItsPosition) {
  ProbeOnPty probe("show");
  ASSERT_TRUE(probe.WaitFor("SHOWN")) << probe.output();
  const std::string& output = probe.output();
  const size_t meter = output.find("meter");
  const size_t shown = output.find("\033[?25h", meter);
  ASSERT_NE(shown, std::string::npos) << output;
  const std::string between = output.substr(meter, shown - meter);
  EXPECT_NE(between.find("\033[11;31H"), std::string::npos) << between;
}

TEST(Terminal, ASmallTerminalIsRefusedUntouched) {
  for (const auto& [columns, rows] : {std::pair{79, 25}, std::pair{80, 24}}) {
    ProbeOnPty probe("", columns, rows);
    const int status = probe.WaitForEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string expected = "adc786 needs a terminal of at least 80x25; this one is " +
                                 std::to_string(columns) + "x" + std::to_string(rows) + ".";
    EXPECT_EQ(probe.output().find(expected), 0u) << probe.output();
    EXPECT_EQ(probe.output().find('\033'), std::string::npos);
    EXPECT_TRUE(probe.CookedAgain());
  }
}

// LINES and COLUMNS exported by a shell must not shrink the screen nor pass
// the size check: the size is the terminal's own.
TEST(Terminal, TheSizeComesFromTheTerminalNotFromTheEnvironment) {
  struct Case {
    int columns, rows;
    std::vector<std::string> environment;
    const char* says;
  };
  const Case cases[] = {
      {80, 25, {"LINES=20"}, "READY 80x25"},
      {80, 25, {"LINES=20", "COLUMNS=60"}, "READY 80x25"},
      {100, 30, {"LINES=25", "COLUMNS=80"}, "READY 100x30"},
      {80, 24, {"LINES=25"}, "this one is 80x24."},
      {70, 25, {"COLUMNS=80"}, "this one is 70x25."},
      // A terminal that gives no size: terminfo's, never the environment's.
      {0, 0, {"LINES=30", "COLUMNS=100"}, "this one is 80x24."},
  };
  for (const Case& c : cases) {
    ProbeOnPty probe("wait", c.columns, c.rows, "xterm-256color", c.environment);
    ASSERT_TRUE(probe.started());
    EXPECT_TRUE(probe.WaitFor(c.says)) << c.says << ": " << probe.output();
  }
}

// A good terminal whose TERM this machine cannot use: the notice, a line
// that names the TERM and the fix, a key, status 1, the modes put back.
TEST(Terminal, ATerminalOfAnUnknownTypeIsNoConsoleAndSaysWhichTermAndTheFix) {
  const struct {
    const char* term;
    const char* says;
  } cases[] = {
      {"dumb",
       "adc786: the terminal type TERM=dumb cannot place the cursor; start it as TERM=xterm-256color adc786"},
      {nullptr,
       "adc786: TERM is not set, so the terminal's type is unknown; start it as TERM=xterm-256color adc786"},
      {"", "adc786: TERM is empty, so the terminal's type is unknown; start it as TERM=xterm-256color adc786"},
      {"adc786-no-such-terminal",
       "adc786: this machine's terminfo has no entry for TERM=adc786-no-such-terminal; start it as "
       "TERM=xterm-256color adc786, or install the entry (Debian's ncurses-term holds most)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term != nullptr ? c.term : "(unset)");
    ProbeOnPty probe("", 80, 25, c.term);
    ASSERT_TRUE(probe.WaitFor(std::string(c.says) + "\r\n")) << probe.output();
    EXPECT_EQ(probe.output().find("Failed to get a handle to STDOUT!\r\nany key to exit"), 0u) << probe.output();
    probe.Type("k");
    const int status = probe.WaitForEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(probe.CookedAgain());
  }
}

TEST(Terminal, WithoutATerminalTheNoticeWaitsForOneKey) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(CONSOLE_PROBE, CONSOLE_PROBE, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  ASSERT_EQ(write(in[1], "k", 1), 1);
  std::string output;
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  int status = 0;
  waitpid(pid, &status, 0);
  close(in[1]);
  close(out[0]);
  EXPECT_EQ(output, "Failed to get a handle to STDOUT!\nany key to exit");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// Standard output into a pipe (adc786 | less) or a file while the keyboard
// is still there: the notice goes there, standard error says why, and the
// program ends at once, without a key, leaving the terminal in the modes
// the pager set (no echo, no line editing), as it found them.
TEST(Terminal, WithOutputRedirectedItEndsAtOnceAndLeavesTheTerminalsModes) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios pagers = {};
  ASSERT_EQ(tcgetattr(slave, &pagers), 0);
  pagers.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  pagers.c_cc[VMIN] = 1;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &pagers), 0);
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {master, slave, out[0], out[1], err[0], err[1]}) close(fd);
    execl(CONSOLE_PROBE, CONSOLE_PROBE, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // No key is typed: the program must end by itself.
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    usleep(20000);  // the poll interval of a bounded wait
  }
  std::string output, errorText;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) errorText.append(buffer, n);
  termios after = {};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  for (int fd : {master, slave, out[0], err[0]}) close(fd);
  ASSERT_NE(status, -1) << "it waited for a key";
  EXPECT_EQ(output, "Failed to get a handle to STDOUT!\nany key to exit");
  EXPECT_EQ(errorText, "adc786: standard output is not a terminal; the full-screen utility needs one\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(after.c_lflag, pagers.c_lflag);
  EXPECT_EQ(after.c_iflag, pagers.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], pagers.c_cc[VMIN]);
}

}  // namespace
