// The tmux harness: one private tmux server per session, so tests never
// meet a user's tmux or one another; every wait polls with a bound.
#include "tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

#ifndef ADC786_BUILD_DIR
#error "ADC786_BUILD_DIR must name the build tree"
#endif

namespace {

constexpr const char* kSessionName = "e2e";
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Runs tmux with argv (no shell) and returns its standard output; status
// receives the exit status, -1 when it could not be run.
std::string RunTmux(const std::vector<std::string>& args, int* status = nullptr) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    if (status != nullptr) *status = -1;
    return "";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<char*> argv;
  std::string tmux = "tmux";
  argv.push_back(tmux.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string output;
  if (spawned == 0) {
    char chunk[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0) output.append(chunk, static_cast<size_t>(got));
  }
  close(pipeFds[0]);
  int result = -1;
  if (spawned == 0) {
    int waitStatus = 0;
    if (waitpid(pid, &waitStatus, 0) == pid && WIFEXITED(waitStatus)) result = WEXITSTATUS(waitStatus);
  }
  if (status != nullptr) *status = result;
  return output;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Polls condition until it holds or the time is up.
bool PollUntil(const std::function<bool()>& condition, double timeoutSeconds) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// The pane's terminal type: xterm's, which reports modified keys, when
// this machine knows it.
std::string PaneTerminal() {
  for (const char* dir : {"/usr/share/terminfo/x", "/lib/terminfo/x", "/etc/terminfo/x"}) {
    if (std::filesystem::exists(std::string(dir) + "/xterm-256color")) return "xterm-256color";
  }
  return "screen";
}

}  // namespace

std::string BuildDir() { return ADC786_BUILD_DIR; }

namespace {
std::string StatusFileOf(const std::string& workDir) { return workDir + ".status"; }
}  // namespace
std::string Adc786Path() { return BuildDir() + "/adc786"; }

TmuxSession::TmuxSession() {
  static std::atomic<int> counter{0};
  std::string base = BuildDir() + "/e2e-work";
  std::filesystem::create_directories(base);
  std::string pattern = base + "/run-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) workDir_ = pattern;
  socket_ = "adc786-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

TmuxSession::~TmuxSession() {
  if (started_) RunTmux({"-L", socket_, "kill-server"});
  if (!workDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(workDir_, ignored);
    std::filesystem::remove(StatusFileOf(workDir_), ignored);
  }
}

void TmuxSession::WriteFile(const std::string& name, const std::string& contents) const {
  std::ofstream out(workDir_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << contents;
}

bool TmuxSession::FileExists(const std::string& name) const {
  return std::filesystem::exists(workDir_ + "/" + name);
}

std::string TmuxSession::ReadFile(const std::string& name) const {
  std::ifstream in(workDir_ + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TmuxSession::Start(const std::string& program, int columns, int rows) {
  return Launch(program, columns, rows, false);
}

bool TmuxSession::StartIgnoringHangUp() { return Launch("", 80, 25, true); }

void TmuxSession::KillTerminal() {
  RunTmux({"-L", socket_, "kill-server"});
  started_ = false;  // nothing left for the destructor to end
}

bool TmuxSession::Launch(const std::string& program, int columns, int rows, bool ignoreHangUp) {
  if (started_ || workDir_.empty()) return false;
  std::string path = program.empty() ? Adc786Path() : program;
  // tmux 3.3 loses #{pane_dead_status} when the pane's terminal closes
  // before the child is reaped, so a small shell around the program keeps
  // the status in a file beside the working directory. The shell then
  // stays, so the pane keeps the program's last screen as it was: a dead
  // pane's notice would scroll it up a row. remain-on-exit is the backstop
  // should the shell go.
  // The build's own program meets the simulated board even in a build
  // whose libnt786.so drives real ports; another binary is run as it is.
  const std::string driver = program.empty() ? "LD_LIBRARY_PATH=" + ShellQuote(ADC786_E2E_DRIVER_DIR) + " " : "";
  // With SIGHUP ignored the shell outlives the terminal to write the
  // status, and ends then: a sleep that ignores SIGHUP would outlive the test.
  std::string command = driver + ShellQuote(path) + "; echo $? > " + ShellQuote(StatusFileOf(workDir_));
  command = ignoreHangUp ? "trap '' HUP; " + command : command + "; exec sleep 86400";
  return LaunchCommand(command, columns, rows);
}

bool TmuxSession::StartShellLine(const std::string& line, int columns, int rows) {
  if (started_ || workDir_.empty()) return false;
  const std::string command = "ADC786=" + ShellQuote(Adc786Path()) +
                              "; export LD_LIBRARY_PATH=" + ShellQuote(ADC786_E2E_DRIVER_DIR) + "; " + line +
                              "; echo $? > " + ShellQuote(StatusFileOf(workDir_)) + "; exec sleep 86400";
  return LaunchCommand(command, columns, rows);
}

bool TmuxSession::LaunchCommand(const std::string& command, int columns, int rows) {
  int status = -1;
  RunTmux({"-L",
           socket_,
           "-f",
           "/dev/null",
           "set-option",
           "-g",
           "remain-on-exit",
           "on",
           ";",
           "set-option",
           "-g",
           "default-terminal",
           PaneTerminal(),
           ";",
           "set-option",
           "-g",
           "escape-time",
           "0",
           ";",
           "set-option",
           "-g",
           "status",
           "off",
           ";",
           "new-session",
           "-d",
           "-s",
           kSessionName,
           "-x",
           std::to_string(columns),
           "-y",
           std::to_string(rows),
           "-c",
           workDir_,
           command},
          &status);
  started_ = true;  // the server may be up even when the command failed
  return status == 0;
}

void TmuxSession::Resize(int columns, int rows) {
  RunTmux({"-L", socket_, "resize-window", "-t", kSessionName, "-x", std::to_string(columns), "-y",
           std::to_string(rows)});
}

void TmuxSession::Type(const std::string& literal) {
  RunTmux({"-L", socket_, "send-keys", "-t", kSessionName, "-l", "--", literal});
}

void TmuxSession::Press(const std::string& tmuxKeyName) {
  RunTmux({"-L", socket_, "send-keys", "-t", kSessionName, tmuxKeyName});
}

std::vector<std::string> TmuxSession::Screen() const {
  std::string size =
      RunTmux({"-L", socket_, "display", "-p", "-t", kSessionName, "#{pane_width} #{pane_height}"});
  int width = 80, height = 25;
  std::sscanf(size.c_str(), "%d %d", &width, &height);
  std::string text = RunTmux({"-L", socket_, "capture-pane", "-p", "-t", kSessionName});
  std::vector<std::string> rows;
  std::istringstream lines(text);
  std::string line;
  while (static_cast<int>(rows.size()) < height && std::getline(lines, line)) rows.push_back(line);
  rows.resize(static_cast<size_t>(height));
  // capture-pane drops trailing blanks; put them back so that texts ending
  // in blanks match the cells they cover.
  for (std::string& row : rows) {
    if (static_cast<int>(row.size()) < width) row.append(static_cast<size_t>(width) - row.size(), ' ');
  }
  return rows;
}

std::string TmuxSession::Row(int row) const {
  std::vector<std::string> rows = Screen();
  if (row < 0 || row >= static_cast<int>(rows.size())) return "";
  return rows[static_cast<size_t>(row)];
}

std::pair<int, int> TmuxSession::Cursor() const {
  std::string text = RunTmux({"-L", socket_, "display", "-p", "-t", kSessionName, "#{cursor_x} #{cursor_y}"});
  int column = -1, row = -1;
  std::sscanf(text.c_str(), "%d %d", &column, &row);
  return {column, row};
}

namespace {

bool TextStandsAt(const std::vector<std::string>& rows, const std::string& text, int column, int row) {
  auto inRow = [&](const std::string& line) {
    if (column < 0) return line.find(text) != std::string::npos;
    return line.size() >= static_cast<size_t>(column) + text.size() &&
           line.compare(static_cast<size_t>(column), text.size(), text) == 0;
  };
  if (row >= 0) return row < static_cast<int>(rows.size()) && inRow(rows[static_cast<size_t>(row)]);
  for (const std::string& line : rows) {
    if (inRow(line)) return true;
  }
  return false;
}

}  // namespace

bool TmuxSession::WaitForText(const std::string& text, int column, int row, double timeoutSeconds) const {
  return WaitFor([&](const std::vector<std::string>& rows) { return TextStandsAt(rows, text, column, row); },
                 timeoutSeconds);
}

bool TmuxSession::WaitFor(const std::function<bool(const std::vector<std::string>&)>& condition,
                          double timeoutSeconds) const {
  return PollUntil([&] { return condition(Screen()); }, timeoutSeconds);
}

bool TmuxSession::WaitForCursor(int column, int row, double timeoutSeconds) const {
  return PollUntil([&] { return Cursor() == std::make_pair(column, row); }, timeoutSeconds);
}

bool TmuxSession::WaitForInterruptKey(bool signals, double timeoutSeconds) const {
  std::string tty = RunTmux({"-L", socket_, "display", "-p", "-t", kSessionName, "#{pane_tty}"});
  tty.erase(tty.find_last_not_of("\n") + 1);
  if (tty.empty()) return false;
  return PollUntil(
      [&] {
        // Opened only to read its modes: no input is taken, no control gained.
        const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        termios modes = {};
        const bool read = tcgetattr(fd, &modes) == 0;
        close(fd);
        return read && ((modes.c_lflag & ISIG) != 0) == signals;
      },
      timeoutSeconds);
}

bool TmuxSession::WaitForExit(int& status, double timeoutSeconds) const {
  return PollUntil(
      [&] {
        std::ifstream in(StatusFileOf(workDir_));
        std::string line;
        // The line end shows that the shell finished writing the number.
        if (!std::getline(in, line) || in.eof()) return false;
        return std::sscanf(line.c_str(), "%d", &status) == 1;
      },
      timeoutSeconds);
}

int TmuxSession::LeaveFromMenu(const std::string& answer, double timeoutSeconds) {
  Press("Escape");
  if (!WaitForText("Do you wish to save configuration (Y/N)? ", 0, 1, timeoutSeconds)) return -1;
  Type(answer);
  int status = -1;
  return WaitForExit(status, timeoutSeconds) ? status : -1;
}

std::string TmuxSession::Dump() const {
  std::vector<std::string> rows = Screen();
  std::pair<int, int> cursor = Cursor();
  std::ostringstream text;
  text << "screen (cursor " << cursor.first << "," << cursor.second << "):\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    char label[24];
    std::snprintf(label, sizeof label, "%2zu|", i);
    text << label << rows[i] << "|\n";
  }
  return text.str();
}
