// An in-memory 80x25 console with scripted keys, for tests: any screen runs
// on it through the same primitives the terminal serves, and the test reads
// back the cells, the cursor and what was written.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/console_backend.h"

class MemoryScreen : public ConsoleBackend {
 public:
  explicit MemoryScreen(int rows = 25);

  // --- scripting keys -------------------------------------------------
  // Each character of text is one key press of that code ('\r' is Enter,
  // '\x1b' Esc).
  void Type(std::string_view text);
  // A key press in the program's codes (second -1 for one code).
  void PressKey(int first, int second = -1);
  // A key press that stays unseen until ready() is true; ready is asked
  // each time a key is looked for, so a test can let a loop run (readings,
  // polls) until the screen shows what it waits for. Keys come in order: an
  // unready key holds back the ones after it. A read that waits finds the
  // script ended when the next key is not ready (nothing could make it so).
  void PressKeyWhen(std::function<bool()> ready, int first, int second = -1);
  // When the script runs out, a waiting read reports the input as lost.
  bool KeysLeft() const;

  // --- reading back ---------------------------------------------------
  std::string Row(int row) const;  // the row's cells as text
  std::string Text(int column, int row, int length) const;
  // The whole screen as text, one line per row, each without its trailing
  // blanks and ended by '\n', so a test can compare it with one literal.
  std::string Dump() const;
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const;
  uint64_t BytesWritten() const;  // characters written so far
  // Each message box shown: its title, '\n', then its text. A box takes
  // keys until Enter, Space or Esc.
  const std::vector<std::string>& MessageBoxes() const;

  // --- ConsoleBackend ---------------------------------------------------
  void Write(const char* text, size_t length) override;
  bool MoveCursor(int column, int row) override;
  void BlankScreen() override;
  void CursorPosition(int& column, int& row) override;
  void SetCursorVisible(bool visible) override;
  KeyRead ReadKey(bool wait, KeyPress& key) override;
  void MessageBox(const char* title, const char* text) override;

 private:
  struct ScriptedKey {
    std::function<bool()> ready;  // empty: ready at once
    KeyPress key;
  };
  int rows_;
  std::vector<std::string> cells_;
  int column_ = 0;
  int row_ = 0;
  bool cursorVisible_ = true;
  uint64_t bytesWritten_ = 0;
  std::deque<ScriptedKey> keys_;
  std::vector<std::string> messageBoxes_;
};

// A whole screen written in a test as a raw literal that starts on the line
// after R"( so that its rows line up: that first line end is dropped.
inline std::string ScreenText(std::string_view literal) {
  if (!literal.empty() && literal.front() == '\n') literal.remove_prefix(1);
  return std::string(literal);
}

// Installs a MemoryScreen as the console for the life of a test and resets
// the primitives' shared state (InputBuffer, pending codes, kept line text),
// so tests do not leak into one another. When the script runs out the
// screen under test is unwound with ScriptEnded.
struct ScriptEnded {};
class ScopedMemoryConsole {
 public:
  explicit ScopedMemoryConsole(int rows = 25);
  ~ScopedMemoryConsole();
  MemoryScreen& screen() { return screen_; }

 private:
  MemoryScreen screen_;
};

// Runs a screen until it returns or its key script runs out; true when it
// returned by itself.
bool RunUntilScriptEnds(const std::function<void()>& screen);
