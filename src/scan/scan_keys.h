// The one-key answers of the scanning screens: Y/y, N/n and Escape. A lost
// input counts as Escape, so no prompt loop spins once the terminal is gone.
#pragma once

#include "console/console.h"

inline constexpr int kEscapeKey = 27;

inline bool IsYesKey(int key) { return key == 'Y' || key == 'y'; }
inline bool IsNoKey(int key) { return key == 'N' || key == 'n'; }
inline bool IsLeaveKey(int key) { return key == kEscapeKey || key == kKeyInputLost; }
