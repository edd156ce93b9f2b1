// The full-screen program's hold on the board: the board's lock, taken for
// the address before the board is looked for and kept while the board is
// in use, and the line that says who holds it when another program does.
#pragma once

#include <cstdint>
#include <string>

// Takes the lock for address (letting go of one for another address);
// false, with why ("in use by adc786 scan (process 4242)"), when it cannot.
bool ClaimBoard(uint32_t address, std::string& why);
// Lets go of the board, if held.
void LetGoOfBoard();

// The refusal on a line of its own, two rows below the prompt the cursor
// stands after, so that the fixed texts keep their rows; the cursor goes
// back to where it stood for the key that follows.
void ShowBoardRefusal(uint32_t address, const std::string& why);
