// The listing of a sampling run's completed scans in millivolts, page by
// page, on the screen.
#pragma once

#include "scan/scan_buffer.h"
#include "settings/configuration.h"

// Lists the completed scans until all are shown or Escape at a page pause.
void ShowScanResults(Configuration& cfg, const ScanBuffer& buffer);
