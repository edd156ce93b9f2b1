// The polled mode: the live millivolt meter with its single-key commands.
#pragma once

#include "measure/noise_statistics.h"
#include "settings/configuration.h"

// Runs until Esc.
void RunPolledMode(Configuration& cfg, NoiseStatistics& stats);
