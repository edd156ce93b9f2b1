// The polled screen's fixed texts with the current settings; the reading
// column and the statistics block are written by the mode's loop.
#pragma once

#include <cstdint>

#include "settings/configuration.h"

// The digital input on the polled screen: its label on row 5, and the value
// ("on " or "off") right behind it, which every reading rewrites alone.
inline constexpr int16_t kDigitalInputRow = 5;
inline constexpr int16_t kDigitalInputLabelColumn = 43;
inline constexpr char kDigitalInputLabel[] = "Digital input ";
inline constexpr int16_t kDigitalInputColumn = kDigitalInputLabelColumn + sizeof kDigitalInputLabel - 1;
inline const char* DigitalInputText(const Configuration& cfg) { return cfg.digitalInput == 1 ? "on " : "off"; }

// Does not clear the screen.
void DrawPolledScreen(const Configuration& cfg);
