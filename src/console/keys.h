// What the keys of every screen mean: Esc, Enter and the one-key answers
// Y/y and N/n. A lost input counts as Esc, so no prompt loop spins once the
// terminal is gone.
#pragma once

#include "console/console.h"

inline constexpr int kEscapeKey = 27;
inline constexpr int kEnterKey = 13;

inline bool IsYesKey(int key) { return key == 'Y' || key == 'y'; }
inline bool IsNoKey(int key) { return key == 'N' || key == 'n'; }
inline bool IsLeaveKey(int key) { return key == kEscapeKey || key == kKeyInputLost; }
