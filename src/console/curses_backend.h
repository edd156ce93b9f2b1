// The console backend on an ncurses window of 80 columns: text, cursor and
// blanking as a console does them, keys through CursesKeyboard, and the
// modal message box.
#pragma once

#include <curses.h>

#include "console/console_backend.h"
#include "console/curses_keyboard.h"

class CursesBackend : public ConsoleBackend {
 public:
  // window: 80 columns, as tall as the terminal, scrolling enabled.
  CursesBackend(WINDOW* window, int inputFd);

  void Write(const char* text, size_t length) override;
  bool MoveCursor(int column, int row) override;
  void BlankScreen() override;
  void CursorPosition(int& column, int& row) override;
  void SetCursorVisible(bool visible) override;
  KeyRead ReadKey(bool wait, KeyPress& key) override;
  void MessageBox(const char* title, const char* text) override;
  CursesKeyboard& Keyboard() { return keyboard_; }

 private:
  void Repaint();

  WINDOW* window_;
  WINDOW* box_ = nullptr;  // the message box while it is shown
  CursesKeyboard keyboard_;
  int cursorVisibility_ = -1;  // as last applied; -1: the terminal's own
};
