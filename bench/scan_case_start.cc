/*
 * Starts the board, then fills in the case's settings before the rate limit is taken from them.
 */
#include "bench/scan_case_start.h"

#include "measure/scan_limits.h"

bool StartScanCase(const ScanCase& c, Configuration& cfg, ChildReport& report) {
  if (!StartBoard(cfg, report)) return false;
  cfg.pointsPerScan = c.points;
  cfg.averaging = c.averaging;
  cfg.interChannelDelay = c.delayMs;
  cfg.scansPerRun = c.scans;
  // Entries count from 1, codes from 0: 4 points put codes 0 to 3 in entries 1 to 4.
  for (uint32_t i = 1; i <= c.points; ++i) cfg.PointCode(i) = i - 1;
  report.maxScanRate = MaxScanRate(cfg);
  cfg.scanRate = c.rate > 0 ? c.rate : report.maxScanRate;
  report.rate = cfg.scanRate;
  return true;
}
