// The Model 786 as the program and its drivers know it: its four ports, the
// bits of its control and status bytes, where it can sit, what a scan holds,
// and its codes in volts. Header only, so the drivers include it too.
#pragma once

#include <cstddef>
#include <cstdint>

// --- ports: four from the base address ------------------------------------
inline constexpr uint32_t kBoardPorts = 4;
inline constexpr uint32_t kControlPort = 0;  // write: control byte; read: code bits 7..0
inline constexpr uint32_t kHoldPort = 1;     // write: hold register; read: code bits 15..8
inline constexpr uint32_t kHighPort = 2;     // read: code bits 19..16 in bits 3..0
inline constexpr uint32_t kStatusPort = 3;   // read: status byte

// --- status byte ------------------------------------------------------------
inline constexpr uint8_t kStatusBusy = 128;         // whole byte >= 128: busy
inline constexpr uint8_t kStatusDigitalInput = 16;  // clear: digital input active

// --- control byte: range (bit 7), calibration (bits 6..4), input (bits 4..0)
// The range bit is the settings' polarity, added to every control byte.
inline constexpr uint32_t kBipolarRange = 128;  // -5 V up to +5 V
inline constexpr uint32_t kUnipolarRange = 0;   // 0 up to +5 V
// A calibration command: bit 5, with bit 4 for the first of its two phases,
// pulsed with bit 6 while the hold is 1.
inline constexpr uint32_t kCalibrationCommand = 32;
inline constexpr uint32_t kFirstCalibrationPhase = 16;
inline constexpr uint32_t kCalibrationPulse = 64;
// The input: bit 4 the A/D channel, bits 3..0 the external sub-channel.
inline constexpr uint32_t kChannelBit = 16;
inline constexpr uint32_t kSubChannelBits = 15;
inline constexpr uint32_t kInputBits = 31;
inline constexpr uint32_t kInputs = kInputBits + 1;

// --- where the board sits: eleven base addresses 544, 552, ... 624 -------
inline constexpr uint32_t kFirstAdcAddress = 544;
inline constexpr uint32_t kLastAdcAddress = 624;
inline constexpr uint32_t kAdcAddressStep = 8;
inline constexpr uint32_t kDefaultAdcAddress = 560;
// Every port a board can occupy: 544..627.
inline constexpr uint32_t kFirstBoardPort = kFirstAdcAddress;
inline constexpr uint32_t kLastBoardPort = kLastAdcAddress + kBoardPorts - 1;

// --- a scan: up to 32 data points, each a control code that names an input
inline constexpr uint32_t kMaxPointsPerScan = 32;
inline constexpr uint32_t kMaxControlCode = kInputBits;
// The control-code table of the settings: [0] the increment seed,
// [1..pointsPerScan] the codes of the data points, [pointsPerScan + 1] the
// wrap-around copy of [1], and the last entry the scans the last run
// completed.
inline constexpr size_t kControlCodeEntries = kMaxPointsPerScan + 2;
inline constexpr size_t kCompletedScansEntry = kMaxPointsPerScan + 1;

// --- codes in volts -----------------------------------------------------------
inline constexpr uint32_t kHighestCode = (1u << 20) - 1;
// A raw code is 20 bits, 0..1048575. The three users below keep factors of
// their own, rounded as they always were, and test the range each its own
// way; their figures differ in the last digits on purpose.

// A reading as ReadVolts gives it (the polled meter, adc786 read): only 128
// is bipolar.
inline double ReadingVolts(double code, uint32_t polarity) {
  return polarity == kBipolarRange ? code * 9.536743e-6 - 5.0 : code * 4.768372e-6;
}

// A data point of a scan as the listing, the export and the csv show it:
// any range code but 0 is bipolar.
inline double ScanMillivolts(uint32_t code, uint32_t polarity) {
  const double x = static_cast<double>(code);
  return polarity != kUnipolarRange ? x * 0.009536743 - 5000.0 : x * 0.004768372;
}

// Counts per millivolt for the noise statistics' effective resolution: the
// reciprocals of the millivolt size of one count in each range; only 128
// is bipolar.
inline double NoiseCountsPerMillivolt(uint32_t polarity) {
  return polarity == kBipolarRange ? 104.8576018038863 : 209.7151816175416;
}
