// The polled mode: the live millivolt meter with its single-key commands.
#pragma once

#include <cstdint>

#include "polled/noise_statistics.h"
#include "settings/configuration.h"

// The digital input on the polled screen: its label on row 5, and the value
// ("on " or "off") right behind it, which every reading rewrites alone.
inline constexpr int16_t kDigitalInputRow = 5;
inline constexpr int16_t kDigitalInputLabelColumn = 43;
inline constexpr char kDigitalInputLabel[] = "Digital input ";
inline constexpr int16_t kDigitalInputColumn = kDigitalInputLabelColumn + sizeof kDigitalInputLabel - 1;
inline const char* DigitalInputText(const Configuration& cfg) { return cfg.digitalInput == 1 ? "on " : "off"; }

// Runs until Esc.
void RunPolledMode(Configuration& cfg, NoiseStatistics& stats);
// The fixed texts and current settings; does not clear the screen.
void DrawPolledScreen(const Configuration& cfg);
// One command key (upper case, never Esc), then DrawPolledScreen.
void HandlePolledKey(Configuration& cfg, uint8_t key, NoiseStatistics& stats);
