// Calibration as the screens run it: "Calibrating..." on the status line,
// and a failure told on an emptied screen that waits for a key.
#pragma once

#include <cstdint>
#include <functional>

#include "board/converter.h"
#include "settings/configuration.h"

// What every calibration from a screen shows at (1,24) while it runs.
inline constexpr const char* kCalibratingText =
    "                           Calibrating...                       ";

// How the screen is emptied before the failure's text: cleared (cursor to the
// top left) or blanked (the cursor stays where the dialog left it).
enum class FailureScreen { kCleared, kBlanked };

using CalibrateFn = std::function<Calibration(Configuration& cfg)>;

// True when calibrate succeeded. On a failure the previous calibrationTime
// stays in force and the key that ends the notice has been read.
bool CalibrateWithNotice(Configuration& cfg, FailureScreen screen, const CalibrateFn& calibrate = Calibrate);
