// The converter's A/D clock class, inferred from how long the last
// calibration took, and everything that follows from it. The thresholds
// live here only.
#pragma once

#include <cstdint>

enum class ClockClass { k3_58MHz, k895kHz, k224kHz };

// 5000 ms or more: 224 KHz; above 1500: 895 KHz; else 3.58 MHz.
ClockClass ClockClassOf(uint32_t calibrationTime);

struct ClockClassInfo {
  uint32_t settlingMs;       // 142, 568, 2270
  const char* name;          // "3.58 MHz", "895 KHz", "224 KHz"
  int32_t windowLength;      // statistics window: 200, 100, 40
  double conversionSeconds;  // 1/3500, 1/874, 1/218
  const char* settlingText;  // scan set-up: "142 milliseconds" ...
};

const ClockClassInfo& InfoOf(ClockClass clockClass);
inline const ClockClassInfo& ClockClassInfoFor(uint32_t calibrationTime) {
  return InfoOf(ClockClassOf(calibrationTime));
}
