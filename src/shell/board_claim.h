// The full-screen program's hold on the board: the board's lock, taken for
// the address before the board is looked for and kept while the board is
// in use, and the lines that say who holds it when another program does,
// or why no lock could be taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Takes the lock for address (letting go of one for another address);
// false, with why ("in use by adc786 scan (process 4242)"), when another
// program holds the board. Where no lock can be taken at all (no folder
// that takes its file), that is said once a run with ShowNoBoardLock and
// the board is looked for without the lock: true.
bool ClaimBoard(uint32_t address, std::string& why);
// Lets go of the board, if held.
void LetGoOfBoard();

// The refusal on a line of its own, two rows below the prompt the cursor
// stands after, so that the fixed texts keep their rows; the cursor goes
// back to where it stood for the key that follows.
void ShowBoardRefusal(uint32_t address, const std::string& why);
// Why no lock could be taken, with its fix and that the program goes on
// without it, whole, wrapped to the screen's width from two rows below the
// prompt (higher when it would not fit), then "press any key to continue"
// and a key; the rows are blanked again and the cursor goes back.
void ShowNoBoardLock(uint32_t address, const std::string& why);

// text in lines of at most width characters, broken at blanks; a word
// longer than a line is cut.
std::vector<std::string> WrappedLines(const std::string& text, size_t width);
