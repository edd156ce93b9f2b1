// Every sampling run in two steps, with whatever its caller shows between
// them (the scanning mode asks to start there, the scripted scan starts its
// progress line): PrepareSamplingRun, then AcquireScans
// (board/scan_acquisition.h) with its progress counter.
#pragma once

#include "board/converter.h"
#include "settings/configuration.h"

// Entry pointsPerScan + 1 becomes a copy of entry 1, so that the run selects
// the next scan's first input after a scan's last point.
void SetWrapAroundEntry(Configuration& cfg);

// How a run spends the settling wait of its first input: WaitSettling, or
// a wait that also shows it on the screen.
using SettlingWait = void (*)(const Configuration& cfg);

// The wrap-around entry set, the first data point's input selected, then
// its settling wait.
void PrepareSamplingRun(Configuration& cfg, SettlingWait settle = WaitSettling);
