// What adc786 scan writes, in each of its formats: a finished run as one
// record (its header and its completed scans), and a table of the formats
// with the writer of each.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/output_format.h"
#include "cli/run_header.h"
#include "scan/scan_file.h"

// The header of a scan: every run's, the rate, the delay, the data points'
// codes and how far the run came.
struct ScanHeader {
  RunHeader run;
  double rateHz;
  uint32_t delayMs;
  std::vector<uint32_t> codes;
  uint32_t completed;
  uint32_t scans;
  const char* end;  // "complete", "stopped by Ctrl+C", ...
};

// A finished run as every writer takes it.
struct ScanOutput {
  ScanHeader header;
  ScanData data;        // the completed scans
  double scanPeriodMs;  // the run's grid, for the scans' times
};

struct ScanFormat {
  OutputFormat format;
  const char* help;
  // False on a write error (stallLimitMs as for WriteScanLines).
  bool (*write)(int fd, const ScanOutput& output, int stallLimitMs);
};

extern const ScanFormat kScanFormats[2];
