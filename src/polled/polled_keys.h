// The polled mode's command keys: averaging, channel, sub-channel, range,
// recalibration and the reset of the extremes.
#pragma once

#include <cstdint>

#include "measure/noise_statistics.h"
#include "settings/configuration.h"

// One command key (upper case, never Esc), then DrawPolledScreen.
void HandlePolledKey(Configuration& cfg, uint8_t key, NoiseStatistics& stats);
