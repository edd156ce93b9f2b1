// The control-code table: one code per data point, selecting its input. The
// review prompt, the table screen, the editor pass with its increment mode,
// the revise prompt, and the wrap-around entry set before every run.
#pragma once

#include <cstdint>

#include "settings/configuration.h"

inline constexpr uint32_t kIncrementSeed = 4294967295u;

// The code after previous in increment mode: previous + 1, or 0 past
// kMaxControlCode (the seed + 1 wraps to 0).
uint32_t NextIncrementCode(uint32_t previous);
// Entry pointsPerScan + 1 becomes a copy of entry 1.
void SetWrapAroundEntry(Configuration& cfg);

void ShowControlCodes(Configuration& cfg);
void EditControlCodes(Configuration& cfg);

// The review prompt and, after an editor pass, the revise prompt. True when
// the user goes on to the run (the wrap-around entry set); false on Escape.
bool ReviewControlCodes(Configuration& cfg);
