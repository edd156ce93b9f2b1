// The console primitives every screen is drawn with: an 80x25 screen
// addressed (column,row) from (0,0), row 24 the status line, and keys in the
// two-code convention (0 or 224, then the PC BIOS code, for keys without a
// character). They stand on the ConsoleBackend installed with SetConsoleBackend.
#pragma once

#include <cstdint>

#include "console/console_backend.h"

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kStatusRow = 24;
inline constexpr int kInputBufferSize = 80;
inline constexpr int kKeyInputLost = -1;  // ReadKey: the console input cannot be read

// The last line read (at most 79 characters, its line end kept, then a zero
// byte); shared by every line entry and the settings reader. Empty at start.
extern char InputBuffer[kInputBufferSize];

struct CursorPosition {
  int16_t column;
  int16_t row;
};

void ClearScreen();                            // blank rows 0..24, cursor to (0,0)
void BlankScreen();                            // blank rows 0..24, cursor stays where it was
void MoveCursor(int16_t column, int16_t row);  // outside the screen: cursor kept
CursorPosition ReadCursorPosition();
void ShowConsoleCursor();
void HideConsoleCursor();
// printf-style text at the cursor; on screen when it returns.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

int ReadKey();      // waits; no echo; -1 when the input cannot be read
bool KeyPressed();  // never waits, removes nothing
// One line entry: the first key is read and discarded, then a line is typed
// (echoed, Backspace edits, Enter ends) into InputBuffer. A line longer than
// 79 characters is handed out 79 at a time. At the end of input InputBuffer
// keeps what it held.
void ReadLine();

// A modal notice with a title and an OK button (the debug notice at start-up).
void ShowMessageBox(const char* title, const char* text);

// Installs the screen and keyboard the primitives use (not owned).
void SetConsoleBackend(ConsoleBackend* backend);
// Forgets the kept key codes and the kept rest of a long line and empties
// InputBuffer, as at start; the backend and the input-lost handler stay. Tests use it
// (ScopedMemoryConsole) so that one test's keys never reach the next.
void ResetConsoleState();

// Called once the input is gone (the terminal hung up, end of input), before
// ReadKey returns -1 or KeyPressed false. The program ends itself there, so
// that no loop waiting for a particular key spins; with no handler set the
// primitives just return -1 and false.
using InputLostHandler = void (*)();
void SetInputLostHandler(InputLostHandler handler);
