// The settings the instrument's commands set and query (range, averaging,
// the scan's set-up, the answer format), taken from 786ewin.cfg at start-up,
// and the Configuration a reading or a run is made with.
#pragma once

#include <cstdint>

#include "scpi/scpi_channel_list.h"
#include "scpi/scpi_parser.h"
#include "settings/configuration.h"

struct InstrumentSettings {
  uint32_t polarity = kBipolarRange;  // kBipolarRange or kUnipolarRange
  uint32_t averaging = 1;             // 1..256
  ChannelList scan;                   // 1..32 codes
  uint32_t delayMs = 0;               // between the points of a scan
  double periodSeconds = 0.001;       // from one scan's start to the next
  uint32_t scans = 1;                 // scans in a run, unless endless
  bool endless = false;               // TRIGger:COUNt INF
  DataFormat format = DataFormat::kAscii;
};

// The settings file's: range, averaging, the first pointsPerScan codes of
// its table, delay, 1 / scanRate, scansPerRun; ASCii.
InstrumentSettings SettingsFrom(const Configuration& cfg);

// The board's cfg (address, calibration) with the settings' scan set-up in
// it: what MaxScanRate and a run take.
Configuration ScanConfiguration(const InstrumentSettings& settings, const Configuration& board);

// The shortest period the settings' set-up allows on this board, in
// seconds: 1 / MaxScanRate.
double ShortestPeriod(const InstrumentSettings& settings, const Configuration& board);

// ROUTe:CHANnel:DELay's seconds in whole milliseconds, as a run waits them.
uint32_t DelayMsOf(double seconds);
