// The whole terminal opened by OpenWholeTerminal as rows of cells: text put
// at a place, in one of a few colours, shown at once; keys read without
// waiting, a resize and a lost terminal told apart.
#pragma once

#include <string>

// True when the terminal takes UTF-8 (the locale's character set, as set
// with setlocale(LC_CTYPE, "")), so that braille cells can be drawn.
bool TerminalTakesUtf8();

int CellColumns();
int CellRows();
void BlankCells();
// text (UTF-8 where the terminal takes it, each character one column wide)
// from (column,row), cut at the right edge. colour 0 is the terminal's own,
// 1..6 a colour of its own where the terminal has colours; bold for a name.
void PutCells(int column, int row, const std::string& text, int colour = 0, bool bold = false);
// What was put since the last time, on the terminal now.
void ShowCells();

enum class CellKey {
  kKey,     // key holds the key: a character, or ncurses' code of a key without one
  kNone,    // nothing waiting
  kResize,  // the terminal changed its size; CellColumns and CellRows have it
  kLost,    // the terminal went away
};
// Never waits. Wait for the keyboard with poll() on TerminalInputFd().
CellKey ReadCellKey(int& key);
