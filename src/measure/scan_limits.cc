// All in double precision, with the conversion time taken from the one
// clock-class table, so the limit follows the same thresholds as the
// settling wait.
#include "measure/scan_limits.h"

#include "board/clock_class.h"
#include "settings/settings_range.h"

namespace {

constexpr double kPointOverheadSeconds = 0.0003;

}  // namespace

double MaxScanRate(const Configuration& cfg) {
  const double t = ClockClassInfoFor(cfg.calibrationTime).conversionSeconds;
  const double points = static_cast<double>(cfg.pointsPerScan);
  const double averaging = static_cast<double>(cfg.averaging);
  const double delay = static_cast<double>(cfg.interChannelDelay);
  // With one data point neither the delay nor the per-point overhead enters.
  const double scanSeconds =
      cfg.pointsPerScan == 1 ? averaging * t : points * (delay * 0.001 + averaging * t + kPointOverheadSeconds);
  const double rate = 1.0 / scanSeconds;
  return rate > kHighestScanRate ? kHighestScanRate : rate;
}

double RunDuration(const Configuration& cfg, double maxScanRate) {
  return (static_cast<double>(cfg.scansPerRun) - 1.0) / cfg.scanRate + 1.0 / maxScanRate;
}

uint64_t ScanBufferBytes(uint32_t pointsPerScan, uint32_t scansPerRun) {
  return static_cast<uint64_t>(pointsPerScan) * scansPerRun * sizeof(uint32_t);
}

bool ScanBufferBytesFit(uint32_t pointsPerScan, uint32_t scansPerRun) {
  return ScanBufferBytes(pointsPerScan, scansPerRun) <= UINT32_MAX;
}

uint32_t LimitPointsPerScan(uint32_t points) {
  if (points == 0) return 1;
  return points > kMaxPointsPerScan ? kMaxPointsPerScan : points;
}

uint32_t LimitScansPerRun(uint32_t scans) { return scans == 0 ? 1 : scans; }

double LimitEnteredRate(double rate, double maxScanRate) {
  // Written as !(rate > 0) so that a typed "nan" is caught as well.
  if (!(rate > 0.0)) rate = 1.0;
  if (rate > maxScanRate) rate = maxScanRate;
  return rate;
}
