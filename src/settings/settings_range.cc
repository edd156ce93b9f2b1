// Defaults and range rules of the settings record.
#include "settings/settings_range.h"

#include <cmath>

void SetDefaultSettings(Configuration& cfg) {
  const Configuration defaults;
  cfg.adcAddress = defaults.adcAddress;
  cfg.scanRate = defaults.scanRate;
  cfg.averaging = defaults.averaging;
  cfg.interChannelDelay = defaults.interChannelDelay;
  cfg.pointsPerScan = defaults.pointsPerScan;
  cfg.scansPerRun = defaults.scansPerRun;
  cfg.polarity = defaults.polarity;
  cfg.channelCode = defaults.channelCode;
  cfg.controlCodes = defaults.controlCodes;
}

void BringSettingsIntoRange(Configuration& cfg) {
  if (cfg.pointsPerScan == 0) cfg.pointsPerScan = 1;
  if (cfg.pointsPerScan > kMaxPointsPerScan) cfg.pointsPerScan = kMaxPointsPerScan;
  // As the averaging dialog's doubling and halving wrap round.
  if (cfg.averaging == 0) cfg.averaging = 256;
  if (cfg.averaging > 256) cfg.averaging = 1;
  if (cfg.scansPerRun == 0) cfg.scansPerRun = 1;
  // "nan" and "inf" parse as rates too; neither is one. A rate above any
  // set-up's limit would also be written back as a line too long to read.
  if (!(cfg.scanRate > 0.0)) cfg.scanRate = 1.0;
  if (cfg.scanRate > kHighestScanRate) cfg.scanRate = kHighestScanRate;
  // The range code is added to every control byte; the board takes bit 7 as
  // the range, and any lower bit would select another input.
  cfg.polarity &= kBipolarRange;
  for (size_t point = 1; point <= kMaxPointsPerScan; ++point) {
    if (cfg.PointCode(point) > kMaxControlCode) cfg.PointCode(point) = kMaxControlCode;
  }
}
