// The scanning flow of main-menu key 3: set-up, scans per run and the
// buffer, summary, control codes, the run, its report, export and listing.
#pragma once

#include "scan/scan_buffer.h"
#include "settings/configuration.h"

// Returns to the main menu, possibly still holding a block in buffer.
void RunScanningMode(Configuration& cfg, ScanBuffer& buffer);
