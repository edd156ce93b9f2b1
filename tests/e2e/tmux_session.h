// Runs the real adc786 in a private tmux server at 80x25, in a fresh working
// directory on the simulated board, for end-to-end tests: type keys, wait
// (with a timeout) for text, the cursor, the exit status and written files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TmuxSession {
 public:
  // A fresh working directory under the build tree; nothing runs yet.
  TmuxSession();
  // Kills the tmux server and removes the working directory.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  const std::string& WorkDir() const { return workDir_; }
  // Files in the working directory (nt786sim.cfg, 786ewin.cfg, ...).
  void WriteFile(const std::string& name, const std::string& contents) const;
  bool FileExists(const std::string& name) const;
  std::string ReadFile(const std::string& name) const;

  // Starts adc786 (the build's own, unless program names another binary)
  // in the working directory; columns x rows is the pane size.
  bool Start(const std::string& program = "", int columns = 80, int rows = 25);
  // Runs a shell command line in the working directory, with $ADC786 the
  // build's adc786 on the simulated board; the exit status is the line's.
  bool StartShellLine(const std::string& line, int columns = 80, int rows = 25);
  // Starts the build's adc786 with SIGHUP ignored, as nohup would, so that
  // only the terminal itself tells it that it went away.
  bool StartIgnoringHangUp();
  // Ends the tmux server and with it the program's terminal.
  void KillTerminal();

  void Resize(int columns, int rows);          // the pane's terminal, as a user drags it
  void Type(const std::string& literal);       // send-keys -l
  void Press(const std::string& tmuxKeyName);  // "Enter", "Escape", "Up", "F5", "C-c"
  std::vector<std::string> Screen() const;     // capture-pane, one string a row
  std::string Row(int row) const;
  std::pair<int, int> Cursor() const;  // (column, row)

  // Waits until text stands at (column,row); column -1: anywhere in the row;
  // row -1: anywhere on the screen. False after the timeout.
  bool WaitForText(const std::string& text, int column = -1, int row = -1, double timeoutSeconds = 30) const;
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& condition,
               double timeoutSeconds = 30) const;
  bool WaitForCursor(int column, int row, double timeoutSeconds = 30) const;
  // Waits until the program's terminal turns Ctrl+C into a signal (on) or
  // delivers it as a key (off): the sign that a long wait is under way.
  bool WaitForInterruptKey(bool signals, double timeoutSeconds = 30) const;
  // Waits for the program to end; its exit status in status.
  bool WaitForExit(int& status, double timeoutSeconds = 30) const;
  // At the main menu: Esc, answer at the save prompt, and the program's end.
  // Its exit status, or -1 when the prompt or the end did not come in time.
  int LeaveFromMenu(const std::string& answer, double timeoutSeconds = 30);

  // The screen as text, for failure messages.
  std::string Dump() const;

 private:
  bool Launch(const std::string& program, int columns, int rows, bool ignoreHangUp);
  bool LaunchCommand(const std::string& command, int columns, int rows);

  std::string workDir_;
  std::string socket_;
  bool started_ = false;
};

// Path of the build's adc786 and its directory (for tests that copy it).
std::string Adc786Path();
std::string BuildDir();
