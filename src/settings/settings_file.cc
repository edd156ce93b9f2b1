// Placeholder until the settings file lands.
#include "settings/settings_file.h"

uint8_t debugLevel = 0;
bool ReadSettings(Configuration& cfg) { cfg = Configuration{}; return false; }
bool WriteSettings(const Configuration&) { return false; }
