// The defaults of the settings record and the ranges the modes rely on,
// applied to what the settings file holds before any mode sees it.
#pragma once

#include "settings/configuration.h"

// The highest scan rate any scan set-up allows (scans per second).
inline constexpr double kHighestScanRate = 1000.0;

// The defaults of the fields the file holds; digitalInput, calibrationTime
// and debugLevel are left as they are.
void SetDefaultSettings(Configuration& cfg);

// Brings the values the modes must not meet into range, by the rules their
// dialogs apply to typed values: pointsPerScan 1..32, averaging 0 -> 256 and
// above 256 -> 1, scansPerRun at least 1, scanRate above 0 (else 1.0) and at
// most kHighestScanRate, control codes of the data points at most 31,
// polarity only its bit 7 (0 or 128).
// adcAddress, channelCode and controlCodes[0] and [kCompletedScansEntry]
// are kept.
void BringSettingsIntoRange(Configuration& cfg);
