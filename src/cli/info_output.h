// What adc786 info says of a board: a record of its facts, built from the
// board's description, the clock class its calibration showed and the
// scan set-up's rate limit, and a table of the formats that write it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/shared_options.h"
#include "settings/configuration.h"

struct RangeFacts {
  const char* name;     // "bipolar", "unipolar"
  uint32_t rangeBit;    // the control byte's bit 7 as the settings hold it: 128 or 0
  double lowestVolts;   // code 0
  double highestVolts;  // the highest code
  double voltsPerCode;
};

struct ScanRateFacts {
  uint32_t points;
  uint32_t averaging;
  uint32_t delayMs;  // the settling time, or 0
  double scansPerSecond;
};

struct BoardFacts {
  uint32_t address;
  const char* clockClass;  // "3.58 MHz"
  uint32_t calibrationMs;
  double conversionsPerSecond;
  std::vector<RangeFacts> ranges;
  uint32_t settlingMs;
  std::vector<ScanRateFacts> scanRates;  // points 1..32, averaging 1 and 16, delay settling and 0
};

// The facts of the board at cfg.adcAddress, calibrated as cfg.calibrationTime says.
BoardFacts BoardFactsOf(const Configuration& cfg);

struct InfoFormat {
  OutputFormat format;
  const char* help;
  std::string (*write)(const BoardFacts& facts);
};

extern const InfoFormat kInfoFormats[2];
