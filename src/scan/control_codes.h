// The control-code table: one code per data point, selecting its input. The
// review prompt, the table screen, the editor pass with its increment mode
// and the revise prompt; each sets the wrap-around entry
// (board/sampling_run.h) on its way out.
#pragma once

#include <cstdint>

#include "settings/configuration.h"

inline constexpr uint32_t kIncrementSeed = 4294967295u;

// The code after previous in increment mode: previous + 1, or 0 past
// kMaxControlCode (the seed + 1 wraps to 0).
uint32_t NextIncrementCode(uint32_t previous);
void ShowControlCodes(Configuration& cfg);
void EditControlCodes(Configuration& cfg);

// The review prompt and, after an editor pass, the revise prompt. True when
// the user goes on to the run (the wrap-around entry set); false on Escape.
bool ReviewControlCodes(Configuration& cfg);
