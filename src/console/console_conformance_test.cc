// The same screen drawn through the primitives on the ncurses backend and
// on the in-memory screen must come out cell for cell the same, cursor
// included: the screen tests of every room stand on that.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/curses_backend.h"
#include "console/testing/memory_screen.h"
#include "console/testing/pipe_terminal.h"

namespace {

// One drawing, with the keys of its line entry already waiting; where the
// cursor stood after each print, the first half with the cursor hidden.
std::vector<std::pair<int, int>> Draw() {
  std::vector<std::pair<int, int>> cursor;
  auto note = [&cursor]() {
    const CursorPosition at = ReadCursorPosition();
    cursor.emplace_back(at.column, at.row);
  };
  HideConsoleCursor();
  ClearScreen();
  MoveCursor(0, 6);
  Print("blanked");
  MoveCursor(10, 5);
  BlankScreen();
  Print("after blank");
  note();
  MoveCursor(5, 2);
  Print("hello\nworld");
  note();
  MoveCursor(0, 2);
  Print("X\n");  // a line end leaves the rest of the row alone
  note();
  MoveCursor(75, 10);
  Print("0123456789");  // wraps onto row 11
  note();
  MoveCursor(100, 3);  // outside: the cursor stays
  Print("@");
  note();
  MoveCursor(1, 12);
  Print("a\tb|%5.1f|%-4d|", 3.14159, 42);
  MoveCursor(78, 23);
  Print("tail of 23, then 24");
  note();
  ShowConsoleCursor();
  note();
  ShowMessageBox("TITLE", "A notice over the screen.");  // takes a and Enter
  MoveCursor(0, 24);
  Print("> ");
  ReadLine();
  MoveCursor(30, 20);
  Print("[%.3s]", InputBuffer);
  MoveCursor(76, 24);
  Print("scroll");  // the last cell of the screen scrolls it
  note();
  return cursor;
}

const char kKeys[] =
    "a\r"
    " 12x\x7f"
    "3\r";

TEST(ConsoleConformance, NcursesAndTheMemoryScreenDrawTheSame) {
  ScopedMemoryConsole memory;
  memory.screen().Type(kKeys);
  const std::vector<std::pair<int, int>> memoryCursor = Draw();

  PipeTerminal terminal("xterm-256color", false);
  ASSERT_TRUE(terminal.ok());
  CursesBackend backend(terminal.window(), terminal.inputFd());
  ASSERT_TRUE(terminal.Send(kKeys));
  const std::string memoryInput = InputBuffer;
  ResetConsoleState();
  SetConsoleBackend(&backend);
  EXPECT_EQ(Draw(), memoryCursor);
  EXPECT_EQ(std::string(InputBuffer), memoryInput);
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(terminal.Row(row), memory.screen().Row(row)) << "row " << row;
  }
  const CursorPosition cursor = ReadCursorPosition();
  EXPECT_EQ(cursor.column, memory.screen().CursorColumn());
  EXPECT_EQ(cursor.row, memory.screen().CursorRow());
  SetConsoleBackend(&memory.screen());
}

}  // namespace
