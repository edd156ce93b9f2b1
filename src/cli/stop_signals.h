// Ctrl+C (SIGINT) and SIGTERM become a stop request to the board layer, so
// that a search, a calibration or a run ends through its own way out and
// keeps what it took.
#pragma once

#include "board/stop_request.h"

void InstallStopSignals();
