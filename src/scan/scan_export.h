// The export of a sampling run from the screen: the file name asked for on
// the run's report, the completed scans written as the text file.
#pragma once

#include "scan/scan_buffer.h"
#include "settings/configuration.h"

// Asks for a file name and writes the completed scans; every failure is
// told on the screen.
void SaveScanData(Configuration& cfg, const ScanBuffer& buffer);
