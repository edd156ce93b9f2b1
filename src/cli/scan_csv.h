// The csv form of a run's completed scans: its comment lines and header
// row, then "scan,time_s,code_<c>_mV,..." rows, time_s being the scan's
// time on the run's grid.
#pragma once

#include <string>

#include "scan/scan_file.h"

// The header row: "scan,time_s,code_0_mV,code_1_mV".
std::string CsvHeaderRow(const uint32_t* codes, uint32_t points);
// head (comment lines and header row), then one row per completed scan;
// false on a write error (stallLimitMs as for WriteScanLines).
bool WriteScanCsv(int fd, const std::string& head, const ScanData& data, double scanPeriodMs,
                  int stallLimitMs = kWriteStallLimitMs);
