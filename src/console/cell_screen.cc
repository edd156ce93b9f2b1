// Cells on ncurses' standard screen, which OpenWholeTerminal makes the
// terminal's size and keeps so through resizes. The colours are the
// terminal's first six on its own background.
#include "console/cell_screen.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>

#include <cstring>

#include "console/terminal.h"

namespace {

constexpr short kColours[] = {COLOR_BLUE, COLOR_RED, COLOR_GREEN, COLOR_MAGENTA, COLOR_YELLOW, COLOR_CYAN};
bool g_coloursMade = false;

void MakeColours() {
  if (g_coloursMade || !has_colors()) return;
  for (short i = 0; i < 6; ++i) init_pair(static_cast<short>(i + 1), kColours[i], -1);
  g_coloursMade = true;
}

}  // namespace

bool TerminalTakesUtf8() {
  const char* set = nl_langinfo(CODESET);
  return set != nullptr && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
}

int CellColumns() { return COLS; }
int CellRows() { return LINES; }

void BlankCells() { erase(); }

void PutCells(int column, int row, const std::string& text, int colour, bool bold) {
  if (row < 0 || row >= LINES || column < 0 || column >= COLS) return;
  MakeColours();
  attr_t attributes = bold ? A_BOLD : A_NORMAL;
  if (colour > 0 && g_coloursMade) attributes |= COLOR_PAIR(1 + (colour - 1) % 6);
  attrset(attributes);
  // ncurses wraps what passes the edge; counting UTF-8 lead bytes keeps it to the row.
  const int room = COLS - column;
  size_t end = 0;
  int shown = 0;
  while (end < text.size()) {
    size_t next = end + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    if (shown == room) break;
    ++shown;
    end = next;
  }
  mvaddnstr(row, column, text.data(), static_cast<int>(end));
  attrset(A_NORMAL);
}

void ShowCells() { refresh(); }

CellKey ReadCellKey(int& key) {
  if (TakeTerminalResize()) return CellKey::kResize;
  const int code = getch();
  if (code == KEY_RESIZE) return CellKey::kResize;
  if (code != ERR) {
    key = code;
    return CellKey::kKey;
  }
  pollfd input{TerminalInputFd(), POLLIN, 0};
  if (poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return CellKey::kLost;
  return CellKey::kNone;
}
