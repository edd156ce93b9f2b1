// Reads and writes "786ewin.cfg", the 44-line settings file in the working
// directory, to and from the Configuration record and debugLevel.
#pragma once

#include "settings/configuration.h"

inline constexpr const char* kSettingsFileName = "786ewin.cfg";

// False when the file cannot be opened or read; the record then holds the
// defaults.
// Values the modes must not meet are brought into range as they are read.
bool ReadSettings(Configuration& cfg);

// Replaces the file atomically; false (and the old file untouched) on failure.
bool WriteSettings(const Configuration& cfg);
