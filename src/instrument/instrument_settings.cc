/*
 * Translates between a Configuration and the settings the commands change. SettingsFrom brings the
 * file's values into range; ScanConfiguration lays the settings back over a copy of the board's
 * Configuration, and ShortestPeriod judges that same copy, so limit and run rest on one set-up.
 */
#include "instrument/instrument_settings.h"

#include <algorithm>
#include <cmath>

#include "measure/scan_limits.h"

InstrumentSettings SettingsFrom(const Configuration& cfg) {
  InstrumentSettings settings;
  settings.polarity = cfg.polarity == kUnipolarRange ? kUnipolarRange : kBipolarRange;
  settings.averaging = std::clamp<uint32_t>(cfg.averaging, 1, 256);
  const uint32_t points = std::clamp<uint32_t>(cfg.pointsPerScan, 1, kMaxPointsPerScan);
  // Points count from 1 and codes from 0: point 1 goes to codes[0].
  for (uint32_t p = 1; p <= points; ++p)
    settings.scan.codes[settings.scan.count++] = static_cast<uint8_t>(cfg.PointCode(p) & kInputBits);
  settings.delayMs = cfg.interChannelDelay;
  // A rate of zero or less has no period, so 1 s stands in; 1.5 scans a second give 0.667 s.
  settings.periodSeconds = cfg.scanRate > 0 ? 1.0 / cfg.scanRate : 1.0;
  settings.scans = std::max<uint32_t>(cfg.scansPerRun, 1);
  return settings;
}

Configuration ScanConfiguration(const InstrumentSettings& settings, const Configuration& board) {
  Configuration cfg = board;
  cfg.polarity = settings.polarity;
  cfg.averaging = settings.averaging;
  cfg.interChannelDelay = settings.delayMs;
  cfg.pointsPerScan = static_cast<uint32_t>(settings.scan.count);
  for (size_t i = 0; i < settings.scan.count; ++i) cfg.PointCode(i + 1) = settings.scan.codes[i];
  cfg.scanRate = 1.0 / settings.periodSeconds;
  cfg.scansPerRun = settings.scans;
  return cfg;
}

double ShortestPeriod(const InstrumentSettings& settings, const Configuration& board) {
  return 1.0 / MaxScanRate(ScanConfiguration(settings, board));
}

uint32_t DelayMsOf(double seconds) {
  // The parser holds seconds to 0..4294967.295, so the rounded count fits.
  return static_cast<uint32_t>(std::llround(seconds * 1000.0));
}
