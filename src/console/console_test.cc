// The primitives' observable behaviour, on the in-memory screen.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/testing/memory_screen.h"

namespace {

std::string Blanks(size_t n) { return std::string(n, ' '); }

TEST(ConsoleScreen, ClearScreenBlanksTheFirst25RowsOfATallerBuffer) {
  ScopedMemoryConsole console(30);
  MemoryScreen& screen = console.screen();
  for (int row = 0; row < 30; ++row) {
    screen.MoveCursor(0, row);
    Print("row %d", row);
  }
  ClearScreen();
  for (int row = 0; row < 25; ++row) EXPECT_EQ(screen.Row(row), Blanks(80)) << row;
  EXPECT_EQ(screen.Text(0, 25, 6), "row 25");
  EXPECT_EQ(screen.Text(0, 29, 6), "row 29");
  EXPECT_EQ(screen.CursorColumn(), 0);
  EXPECT_EQ(screen.CursorRow(), 0);
}

TEST(ConsoleScreen, AfterBlankScreenTheNextPrintStartsWhereTheCursorWas) {
  ScopedMemoryConsole console;
  MoveCursor(10, 5);
  Print("old");
  BlankScreen();
  Print("new");
  // "old" ends at column 13 and the blank keeps the cursor there, so "new" fills 13..15 and leaves
  // 64 blanks of the 80.
  EXPECT_EQ(console.screen().Row(5), Blanks(13) + "new" + Blanks(64));
  EXPECT_EQ(ReadCursorPosition().column, 16);
  EXPECT_EQ(ReadCursorPosition().row, 5);
}

TEST(ConsoleScreen, AMoveOutsideTheScreenLeavesTheCursor) {
  ScopedMemoryConsole console;
  const CursorPosition outside[] = {{-1, 0}, {80, 0}, {0, 25}, {0, -1}, {200, 200}};
  for (const CursorPosition& to : outside) {
    // Each case starts again from (7,3), so a move wrongly taken in one cannot carry over into the
    // next.
    MoveCursor(7, 3);
    MoveCursor(to.column, to.row);
    EXPECT_EQ(ReadCursorPosition().column, 7) << to.column << "," << to.row;
    EXPECT_EQ(ReadCursorPosition().row, 3) << to.column << "," << to.row;
  }
  MoveCursor(79, 24);
  EXPECT_EQ(ReadCursorPosition().column, 79);
  EXPECT_EQ(ReadCursorPosition().row, 24);
}

TEST(ConsoleScreen, TextWrapsAtTheRowEndAndScrollsAtTheBottom) {
  ScopedMemoryConsole console;
  MemoryScreen& screen = console.screen();
  MoveCursor(0, 0);
  Print("top");
  MoveCursor(75, 23);
  Print("0123456789");  // wraps onto row 24
  EXPECT_EQ(screen.Text(75, 23, 5), "01234");
  EXPECT_EQ(screen.Text(0, 24, 5), "56789");
  // The cursor stands at (5,24), so this line end moves every row up by one: "56789" goes to row
  // 23 and "top" is lost from row 0.
  Print("\nlast");  // a line end on the bottom row scrolls
  EXPECT_EQ(screen.Text(0, 0, 3), "   ");
  EXPECT_EQ(screen.Text(0, 23, 5), "56789");
  EXPECT_EQ(screen.Text(0, 24, 4), "last");
  EXPECT_EQ(ReadCursorPosition().column, 4);
  EXPECT_EQ(ReadCursorPosition().row, 24);
}

// Text past Print's 512-byte buffer is formatted a second time into a string of the right size.
// The count of 1501 is 1500 x and the bar, without the terminating zero.
TEST(ConsoleScreen, LongFormattedTextIsPrintedWhole) {
  ScopedMemoryConsole console;
  const std::string text(1500, 'x');
  Print("%s|", text.c_str());
  EXPECT_EQ(console.screen().BytesWritten(), 1501u);
  EXPECT_EQ(console.screen().Text(59, 18, 2), "x|");  // 1500 = 18 rows of 80 + 60
}

TEST(ConsoleScreen, ShowAndHideCursorApplyTheFlag) {
  ScopedMemoryConsole console;
  HideConsoleCursor();
  EXPECT_FALSE(console.screen().CursorVisible());
  ShowConsoleCursor();
  EXPECT_TRUE(console.screen().CursorVisible());
}

TEST(ConsoleKeys, AnExtendedKeyGivesItsPrefixThenItsSecondCode) {
  ScopedMemoryConsole console;
  console.screen().PressKey(224, 72);
  console.screen().Type("a");
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 224);
  EXPECT_TRUE(KeyPressed());  // the kept second code is waiting
  EXPECT_EQ(ReadKey(), 72);
  // The first look takes the key from the backend and keeps it as peeked; the second look and the
  // ReadKey after it are answered from there.
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(KeyPressed());  // looking removes nothing
  EXPECT_EQ(ReadKey(), 'a');
}

// Nothing typed after the extended key: its kept second code alone is the
// key waiting, so a loop that polls answers it at once.
TEST(ConsoleKeys, AKeptSecondCodeIsWaitingWithNothingElseTyped) {
  ScopedMemoryConsole console;
  console.screen().PressKey(224, 80);
  // A key that never becomes ready keeps the script from being at its end, so that the last
  // KeyPressed can answer false instead of unwinding the test.
  console.screen().PressKeyWhen([] { return false; }, 'a');  // a key not typed yet
  EXPECT_EQ(ReadKey(), 224);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 80);
  EXPECT_FALSE(KeyPressed());
}

TEST(ConsoleKeys, AKeyWaitsUnseenUntilItIsReady) {
  ScopedMemoryConsole console;
  int polls = 0;
  // The condition is asked again at each poll: it fails with polls at 0, 1 and 2 and holds at 3.
  console.screen().PressKeyWhen([&] { return polls >= 3; }, 27);
  while (!KeyPressed()) ++polls;
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(ReadKey(), 27);
}

TEST(ConsoleKeys, WithoutAHandlerALostInputGivesMinusOneAndFalse) {
  // Installed by hand, because under ScopedMemoryConsole the end of the script unwinds the caller
  // and -1 would never be returned.
  MemoryScreen screen;
  ResetConsoleState();
  SetConsoleBackend(&screen);
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(ReadKey(), kKeyInputLost);
  // The backend is not owned and this screen dies with the test, so the pointer must not stay
  // installed.
  SetConsoleBackend(nullptr);
}

TEST(ConsoleKeys, TheEndOfTheScriptUnwindsTheScreenUnderTest) {
  ScopedMemoryConsole console;
  console.screen().Type("x");
  int keys = 0;
  // RunUntilScriptEnds gives false when the body ran out of keys and true when it returned by
  // itself.
  EXPECT_FALSE(RunUntilScriptEnds([&] {
    while (ReadKey() != 'q') ++keys;  // waits for a key that never comes
  }));
  EXPECT_EQ(keys, 1);
  EXPECT_TRUE(RunUntilScriptEnds([] {}));
}

TEST(ConsoleKeys, EachScopedConsoleStartsClean) {
  {
    ScopedMemoryConsole console;
    console.screen().PressKey(0, 59);
    // With 59 taken as the discarded key, the leading blank belongs to the line: 79 characters go
    // out as the blank and 78 a, and 22 a and the line end stay kept.
    console.screen().Type(" " + std::string(100, 'a') + "\r");
    ReadKey();   // leaves 59 waiting
    ReadLine();  // discards 59, keeps 22 characters of the line
  }
  ScopedMemoryConsole console;
  EXPECT_STREQ(InputBuffer, "");
  // A key code left over from the first console would make KeyPressed return true without asking
  // the screen, and the body would then finish normally.
  EXPECT_FALSE(RunUntilScriptEnds([] { KeyPressed(); }));
  EXPECT_FALSE(RunUntilScriptEnds([] { ReadLine(); }));
  EXPECT_STREQ(InputBuffer, "");
}

TEST(ConsoleMessageBox, RecordsTheNoticeAndTakesKeysUntilItCloses) {
  for (const char* closer : {"\r", " ", "\x1b"}) {
    ScopedMemoryConsole console;
    MemoryScreen& screen = console.screen();
    MoveCursor(3, 4);
    Print("below");
    // The box ignores a and b. The z is found by the look ShowMessageBox takes at the input after
    // closing, and must stay kept for the next ReadKey.
    screen.Type(std::string("ab") + closer + "z");
    ShowMessageBox("TITLE", "text");
    ASSERT_EQ(screen.MessageBoxes().size(), 1u);
    EXPECT_EQ(screen.MessageBoxes()[0], "TITLE\ntext");
    EXPECT_EQ(screen.Text(3, 4, 5), "below");
    EXPECT_EQ(ReadKey(), 'z');
  }
}

class ConsoleLine : public ::testing::Test {
 protected:
  ScopedMemoryConsole console;
  // Bound to the member above, so console has to be declared first.
  MemoryScreen& screen = console.screen();
};

TEST_F(ConsoleLine, TheFirstKeyIsLost) {
  screen.Type("123\r");
  ReadLine();
  EXPECT_STREQ(InputBuffer, "23\n");
}

// The line editor reads the input directly and passes over the kept 72, which would otherwise turn
// up in the middle of the line.
TEST_F(ConsoleLine, AnExtendedFirstKeyLeavesItsSecondCodeForTheNextReadKey) {
  screen.PressKey(224, 72);
  screen.Type("5\r");
  ReadLine();
  EXPECT_STREQ(InputBuffer, "5\n");
  EXPECT_EQ(ReadKey(), 72);
}

TEST_F(ConsoleLine, KeysWithoutAPrintableCharacterEditNothing) {
  screen.Type(" 1");
  screen.PressKey(224, 75);
  screen.PressKey(0, 59);
  // The literal is split because a hex escape takes every hex digit after it, and would swallow
  // the 2.
  screen.Type(
      "\x01\xc3\xa9"
      "2\r");  // nor do control characters and non-ASCII bytes
  ReadLine();
  EXPECT_STREQ(InputBuffer, "12\n");
  EXPECT_EQ(screen.Text(0, 0, 3), "12 ");
}

TEST_F(ConsoleLine, ALongLineIsHandedOut79AtATime) {
  std::string typed;
  for (int i = 0; i < 100; ++i) typed.push_back(static_cast<char>('0' + i % 10));
  // The line is 101 characters with its line end: 79 go out first, then 21 digits and the line
  // end.
  screen.Type(" " + typed + "\r" + "k");
  ReadLine();
  EXPECT_EQ(std::string(InputBuffer), typed.substr(0, 79));
  ReadLine();  // discards k, then the rest comes without typing
  EXPECT_EQ(std::string(InputBuffer), typed.substr(79) + "\n");
  EXPECT_FALSE(screen.KeysLeft());
}

TEST_F(ConsoleLine, TheEndOfInputLeavesInputBufferAsItWas) {
  // The 7 has no Enter after it, so it stays in the editor's own string; InputBuffer is written
  // only once a line is complete.
  screen.Type(" 42\r 7");
  ReadLine();
  EXPECT_FALSE(RunUntilScriptEnds([] { ReadLine(); }));
  EXPECT_STREQ(InputBuffer, "42\n");
}

TEST_F(ConsoleLine, EchoesAtTheCursorAndBackspaceErases) {
  MoveCursor(10, 24);
  Print("> ");
  // Both 8 and 127 erase: x goes from column 14 and 2 from column 13, then 3 is echoed at 13.
  screen.Type(
      " 12x\b\x7f"
      "3\r");
  ReadLine();
  EXPECT_STREQ(InputBuffer, "13\n");
  EXPECT_EQ(screen.Text(10, 24, 6), "> 13  ");
  // Enter on the bottom row goes to its column 0 and scrolls nothing.
  EXPECT_EQ(ReadCursorPosition().column, 0);
  EXPECT_EQ(ReadCursorPosition().row, 24);
}

TEST_F(ConsoleLine, EnterGoesToColumn0OfTheNextRow) {
  MoveCursor(30, 7);
  screen.Type(" 9\r");
  ReadLine();
  EXPECT_EQ(ReadCursorPosition().column, 0);
  EXPECT_EQ(ReadCursorPosition().row, 8);
}

TEST_F(ConsoleLine, BackspaceAndEscErasingAcrossARowBoundary) {
  MoveCursor(78, 5);
  // The third Backspace finds the cursor at (0,6) and steps back to (79,5) to erase b, leaving
  // only a.
  screen.Type(" abcd\b\b\b");  // c and d wrapped onto row 6
  // X lands at (79,5) and Y at (0,6); Esc erases Y, X and a in turn, so Z is echoed at column 78
  // again.
  screen.Type("XY\x1bZ\r");
  ReadLine();
  EXPECT_STREQ(InputBuffer, "Z\n");
  EXPECT_EQ(screen.Text(78, 5, 2), "Z ");
  EXPECT_EQ(screen.Text(0, 6, 2), "  ");
}

TEST_F(ConsoleLine, EchoNeverScrollsPastTheLastCell) {
  MoveCursor(0, 0);
  Print("top");
  MoveCursor(77, 24);
  // Only a and b are echoed, at columns 77 and 78; c would fill the last cell, and from there on
  // the line grows unseen. Backspace then drops f from the line and leaves the screen alone, as f
  // was never drawn.
  screen.Type(" abcdef\b\r");
  ReadLine();
  EXPECT_STREQ(InputBuffer, "abcde\n");
  EXPECT_EQ(screen.Text(0, 0, 3), "top");
  EXPECT_EQ(screen.Text(77, 24, 3), "ab ");
}

}  // namespace
