// The polled mode: the live millivolt meter with its single-key commands.
#pragma once

#include <cstdint>

#include "polled/noise_statistics.h"
#include "settings/configuration.h"

// Runs until Esc.
void RunPolledMode(Configuration& cfg, NoiseStatistics& stats);
// The fixed texts and current settings; does not clear the screen.
void DrawPolledScreen(const Configuration& cfg);
// One command key (upper case, never Esc), then DrawPolledScreen.
void HandlePolledKey(Configuration& cfg, uint8_t key, NoiseStatistics& stats);
