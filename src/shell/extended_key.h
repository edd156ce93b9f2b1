// Keys without a character at the shell's single-key prompts: their BIOS
// code must not be taken for the letter or digit of the same value.
#pragma once

#include "console/console.h"

// True when key is the prefix (0 or 224) of a key without a character; its
// BIOS code, already waiting, is read with it (Alt+M is 0 then 50, '2';
// Shift+F6 is 0 then 89, 'Y').
inline bool TakeExtendedKey(int key) {
  if ((key != 0 && key != 224) || !KeyPressed()) return false;
  ReadKey();
  return true;
}
