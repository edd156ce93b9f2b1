// What a sampling run leaves to look at: the listing of its completed scans
// in millivolts, page by page, and the export of them to a text file.
#pragma once

#include <cstdint>

#include "scan/scan_buffer.h"
#include "settings/configuration.h"

// Scans the last run completed (controlCodes[kCompletedScansEntry]), never
// more than the block holds.
uint32_t CompletedScans(const Configuration& cfg, const ScanBuffer& buffer);

// Asks for a file name and writes the completed scans; every failure is
// told on the screen.
void SaveScanData(Configuration& cfg, const ScanBuffer& buffer);
// Lists the completed scans until all are shown or Escape at a page pause.
void ShowScanResults(Configuration& cfg, const ScanBuffer& buffer);
