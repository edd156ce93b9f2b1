// The set-ups of the scan benchmark, run in-process (scan_bench.h) and
// through adc786 scan (scripted_bench.h).
#pragma once

#include <cstdint>

#include "board/clock_class.h"

struct ScanCase {
  const char* name;
  const char* simConfig;  // nt786sim.cfg besides trace = 2
  uint32_t points;
  uint32_t averaging;
  uint32_t delayMs;
  double rate;  // 0: the highest the set-up allows
  uint32_t scans;
  ClockClass clockClass;  // what its calibration makes of the board's clock
};

inline const ScanCase kScanCases[] = {
    {"1 point, 1000 Hz", "clock = 3.58MHz\n", 1, 1, 0, 1000.0, 2000, ClockClass::k3_58MHz},
    {"4 points, delay 2 ms, highest rate", "clock = 3.58MHz\n", 4, 1, 2, 0, 300, ClockClass::k3_58MHz},
    {"2 points, no delay, highest rate", "clock = 3.58MHz\n", 2, 1, 0, 0, 2000, ClockClass::k3_58MHz},
    // Just above the 224 KHz class's threshold, to calibrate in 5 s and not 16.
    {"1 point, 224 kHz class, highest rate", "clock = 224kHz\ncalibration_ms = 5200\n", 1, 1, 0, 0, 500,
     ClockClass::k224kHz},
};
