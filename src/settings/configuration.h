// The one settings record of a run, and the driver debugging level.
// The shell owns the only instance and hands it by reference to every room.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "board/model786.h"

struct Configuration {
  uint32_t adcAddress = kDefaultAdcAddress;  // board base port ("ADC" on screen)
  double scanRate = 1000.0;                  // scans per second of a sampling run
  uint32_t averaging = 1;                    // conversions per reading or data point, 1..256
  uint32_t interChannelDelay = 568;          // ms between the data points of one scan
  uint32_t pointsPerScan = 1;                // 1..kMaxPointsPerScan
  uint32_t scansPerRun = 100;                // at least 1
  uint32_t digitalInput = 0;                 // 1 = board's digital input active (last status read)
  uint32_t polarity = kBipolarRange;         // the range bit, added to every control byte
  uint8_t channelCode = 0;                   // polled input: bit 4 A/D channel, bits 3..0 sub-channel
  // [0] increment seed, [1..pointsPerScan] codes of the data points,
  // [pointsPerScan + 1] copy of [1], [kCompletedScansEntry] scans completed
  // by the last run: 786ewin.cfg holds the table slot after slot, so its
  // users reach the slots by what they hold, through the accessors below.
  std::array<uint32_t, kControlCodeEntries> controlCodes{};
  uint32_t calibrationTime = 0;  // ms the last successful calibration took

  // The code before the first, from which the control-code editor's
  // increment starts.
  uint32_t& IncrementSeed() { return controlCodes[0]; }
  // The code of data point `point`, 1..kMaxPointsPerScan.
  uint32_t& PointCode(size_t point) { return controlCodes[point]; }
  uint32_t PointCode(size_t point) const { return controlCodes[point]; }
  // The codes of the pointsPerScan data points of a scan (at most
  // kMaxPointsPerScan of them).
  std::span<const uint32_t> PointCodes() const {
    return {controlCodes.data() + 1, std::min<size_t>(pointsPerScan, kMaxPointsPerScan)};
  }
  // The copy of point 1's code after the last point's, where a scan wraps
  // around to its first input.
  uint32_t& WrapAroundCode() { return controlCodes[std::min<size_t>(pointsPerScan, kMaxPointsPerScan) + 1]; }
  // The scans the last sampling run completed.
  uint32_t& CompletedScans() { return controlCodes[kCompletedScansEntry]; }
  uint32_t CompletedScans() const { return controlCodes[kCompletedScansEntry]; }
};

// Driver debugging level handed to DLL_Init; only the settings reader sets it.
extern uint8_t debugLevel;
