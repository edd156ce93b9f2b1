// The seam under the console primitives: what they need of a screen and a
// keyboard. The terminal (ncurses) serves the program, an in-memory 80x25
// screen with scripted keys serves the tests.
#pragma once

#include <cstddef>

// One key press in the program's codes: a character code, or for a key
// without a character the prefix (0 or 224) in first and the PC BIOS
// extended code in second. second is -1 for a one-code key.
struct KeyPress {
  int first = 0;
  int second = -1;
};

enum class KeyRead {
  kKey,        // a key press was stored
  kNone,       // no key waiting (only when not waiting)
  kInputLost,  // the input is gone (hang-up, end of input)
};

struct ConsoleBackend {
  virtual ~ConsoleBackend() = default;

  // Text at the cursor, which advances; '\n' goes to column 0 of the next
  // row; a full row wraps and the bottom row scrolls, as a console does.
  // On screen when the call returns.
  virtual void Write(const char* text, size_t length) = 0;
  // Moves the cursor; false, with the cursor left where it was, outside.
  virtual bool MoveCursor(int column, int row) = 0;
  // Blanks the 2000 cells of rows 0..24 without moving the cursor.
  virtual void BlankScreen() = 0;
  virtual void CursorPosition(int& column, int& row) = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  // The next key press; with wait false it answers kNone at once when none
  // is waiting. Resizes and other non-key events are never reported.
  virtual KeyRead ReadKey(bool wait, KeyPress& key) = 0;
  // A modal notice over the screen, closed by Enter, Space or Esc; the
  // screen below comes back as it was.
  virtual void MessageBox(const char* title, const char* text) = 0;
};
