// The scan set-up dialog: data points, averaging, inter-channel delay and
// scan rate, one screen each, with the rate held to what the set-up allows.
#pragma once

#include "settings/configuration.h"

// True when the user accepted the scan rate, with maxScanRate set; false
// on Escape at any prompt. Edits the four fields in place.
bool ScanSetup(Configuration& cfg, double& maxScanRate);
