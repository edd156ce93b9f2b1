// A console over ncurses. A line end moves to the next row without
// erasing the rest of the row (ncurses' own '\n' clears to the end of the
// line, a console does not), and each write is refreshed before it returns.
#include "console/curses_backend.h"

#include <sys/ioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"

CursesBackend::CursesBackend(WINDOW* window, int inputFd) : window_(window), keyboard_(window, inputFd) {
  scrollok(window_, TRUE);
  keyboard_.SetResizeHandler([this] { Repaint(); });
}

void CursesBackend::Write(const char* text, size_t length) {
  const char* end = text + length;
  while (text < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(text, '\n', end - text));
    const char* segmentEnd = lineEnd != nullptr ? lineEnd : end;
    if (segmentEnd > text) waddnstr(window_, text, static_cast<int>(segmentEnd - text));
    if (lineEnd == nullptr) break;
    int row = 0, column = 0;
    getyx(window_, row, column);
    (void)column;
    if (row + 1 < getmaxy(window_)) {
      wmove(window_, row + 1, 0);
    } else {
      scroll(window_);
      wmove(window_, row, 0);
    }
    text = lineEnd + 1;
  }
  wrefresh(window_);
}

bool CursesBackend::MoveCursor(int column, int row) {
  if (column < 0 || column >= getmaxx(window_) || row < 0 || row >= getmaxy(window_)) return false;
  if (wmove(window_, row, column) != OK) return false;
  // A shown cursor goes to its place at once, as a console's does: a busy
  // wait may follow (the 10-second search, a calibration, a scan run), and
  // for all its length the terminal would show the cursor at its old place.
  // A hidden one waits for the next write, so the polled meter pays nothing.
  if (cursorVisibility_ != 0) wrefresh(window_);
  return true;
}

void CursesBackend::BlankScreen() {
  int row = 0, column = 0;
  getyx(window_, row, column);
  const int rows = getmaxy(window_) < kScreenRows ? getmaxy(window_) : kScreenRows;
  for (int r = 0; r < rows; ++r) {
    wmove(window_, r, 0);
    wclrtoeol(window_);
  }
  wmove(window_, row, column);
  wrefresh(window_);
}

void CursesBackend::CursorPosition(int& column, int& row) { getyx(window_, row, column); }

void CursesBackend::SetCursorVisible(bool visible) {
  const int wanted = visible ? 1 : 0;
  if (wanted == cursorVisibility_) return;
  cursorVisibility_ = wanted;
  // A hidden cursor need not be put back where the text ended after each
  // refresh: that would be a cursor move per print, half of what the polled
  // meter writes per reading. Shown again, it is first moved to where the
  // text stands, so that it never appears at the old place.
  if (!visible) {
    curs_set(0);
    leaveok(window_, TRUE);
    return;
  }
  leaveok(window_, FALSE);
  wrefresh(window_);
  curs_set(1);
}

// After a change of the terminal's size. The terminal handles resizes
// itself (ncurses is not told), since ncurses cuts a window down to a
// smaller terminal and what was cut off would be lost. While the terminal is
// smaller than the console nothing changes; once it is large enough again the
// console follows its height (never its width) and the whole screen is
// painted afresh from what the program last drew.
void CursesBackend::Repaint() {
  winsize size = {};
  if (ioctl(keyboard_.InputFd(), TIOCGWINSZ, &size) != 0) return;
  const int rows = size.ws_row;
  const int columns = size.ws_col;
  if (columns < kScreenColumns || rows < kScreenRows) return;
  if (rows != LINES || columns != COLS) resize_term(rows, columns);
  if (getmaxy(window_) != rows || getmaxx(window_) != kScreenColumns) {
    wresize(window_, rows, kScreenColumns);
  }
  clearok(curscr, TRUE);
  touchwin(window_);
  wnoutrefresh(window_);
  if (box_ != nullptr) {
    touchwin(box_);
    wnoutrefresh(box_);
  }
  doupdate();
}

KeyRead CursesBackend::ReadKey(bool wait, KeyPress& key) { return keyboard_.Read(wait, key); }

namespace {

// The text broken into lines of at most width characters at blanks; line
// ends in the text are kept.
std::vector<std::string> WrapText(const char* text, size_t width) {
  std::vector<std::string> lines;
  std::string line, word;
  auto endWord = [&]() {
    while (!word.empty()) {
      const size_t room = line.empty() ? width : (line.size() + 1 < width ? width - line.size() - 1 : 0);
      if (word.size() <= room) {
        if (!line.empty()) line += ' ';
        line += word;
        word.clear();
      } else if (line.empty()) {
        line = word.substr(0, width);
        word.erase(0, width);
        lines.push_back(line);
        line.clear();
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
  };
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      endWord();
      lines.push_back(line);
      line.clear();
    } else if (*p == ' ') {
      endWord();
    } else {
      word += *p;
    }
  }
  endWord();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

void CursesBackend::MessageBox(const char* title, const char* text) {
  constexpr int kWidth = 64;
  std::vector<std::string> lines = WrapText(text, kWidth - 4);
  const int screenRows = getmaxy(window_) < kScreenRows ? getmaxy(window_) : kScreenRows;
  const int maxLines = screenRows - 6;
  if (static_cast<int>(lines.size()) > maxLines) lines.resize(maxLines > 0 ? maxLines : 0);
  const int height = static_cast<int>(lines.size()) + 6;
  WINDOW* dialog = newwin(height, kWidth, (screenRows - height) / 2, (kScreenColumns - kWidth) / 2);
  if (dialog == nullptr) return;
  werase(dialog);
  wborder(dialog, '|', '|', '-', '-', '+', '+', '+', '+');
  const std::string heading = std::string(" ") + title + " ";
  mvwaddnstr(dialog, 0, (kWidth - static_cast<int>(heading.size())) / 2, heading.c_str(), kWidth - 2);
  for (size_t i = 0; i < lines.size(); ++i) {
    mvwaddnstr(dialog, static_cast<int>(i) + 2, 2, lines[i].c_str(), kWidth - 4);
  }
  mvwaddstr(dialog, height - 2, kWidth / 2 - 3, "[ OK ]");
  wmove(dialog, height - 2, kWidth / 2 - 1);
  // The keys are read on the console's window, and a key read refreshes it
  // when it has changed or its cursor has moved, which would take the
  // cursor off the OK: bring it up to date first, then show the box.
  wnoutrefresh(window_);
  wrefresh(dialog);
  box_ = dialog;
  for (;;) {
    KeyPress key;
    if (keyboard_.Read(true, key) != KeyRead::kKey) break;
    if (key.second < 0 && (key.first == 13 || key.first == ' ' || key.first == 27)) break;
  }
  box_ = nullptr;
  delwin(dialog);
  touchwin(window_);
  wrefresh(window_);
}
