// The polled screen's statistics block: six lines at column 40, rows 14 to
// 20, rewritten after every reading on the last row of the reading column.
#pragma once

#include "measure/noise_statistics.h"

void ShowStatistics(const NoiseStatistics& stats);
